#pragma once
// Shared by the inspector's tests: values as JSON, the python oracle, and a
// field-by-field comparison that names every difference.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "inspect/value.h"

// The command line's JSON of a value (inspect/value_json.h), member order
// left to the comparison.
nlohmann::json value_json(const inspect::Value& value);

// One python3-cryptography run (inspect_oracle.py) over every path: one
// entry per path, a list of certificates (or the request), or {"error"}.
nlohmann::json python_inspect(std::int64_t now, const std::vector<std::string>& paths);

// "where: ours | theirs" for each difference. What the oracle leaves null is
// not compared, nor are members only ours has; see the .cpp for the few
// fields read differently on purpose.
std::vector<std::string> value_mismatches(const nlohmann::json& ours, const nlohmann::json& theirs);
