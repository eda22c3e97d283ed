#pragma once
// Certificate and request records next to what python3-cryptography reads in
// the same files: both as JSON of one shape, compared field by field.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "x509/read/cert_record.h"

// One python run over every path ("certificate" or "request" files).
std::vector<nlohmann::json> python_records(const std::string& kind,
                                           const std::vector<std::string>& paths);

// The record in the oracle's shape.
nlohmann::json record_json(const x509::Certificate& cert);
nlohmann::json record_json(const x509::Request& request);

// "field: ours | theirs" for each difference; values the oracle does not
// decode (null) are not compared.
std::vector<std::string> record_mismatches(const nlohmann::json& ours,
                                           const nlohmann::json& theirs);

// Dotted text of OBJECT IDENTIFIER content bytes.
std::string oid_text(std::span<const std::uint8_t> content);
