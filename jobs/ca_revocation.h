#pragma once
// The CA's revocation list as both front ends make it: signed with the CA's
// key, numbered above every earlier one, kept in the CA folder as crl.pem
// (the latest) and written to the file asked for.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "jobs/ca.h"
#include "keys/passphrase.h"
#include "x509/write/crl_writer.h"

inline constexpr char kCaCrlName[] = "crl.pem";
inline constexpr std::int32_t kCrlDefaultDays = 7;
inline constexpr std::int32_t kCrlMaxDays = 366;

struct ca_crl_params {
    std::string folder;
    std::optional<std::int32_t> days; // none: kCrlDefaultDays
    std::string out_path;             // empty: crl.pem in the folder only
    bool der = false;                 // out_path as DER instead of PEM
    const keys::Passphrase* ca_passphrase = nullptr;
};

struct ca_crl_outcome {
    ca_outcome outcome;
    std::string crl_path;             // the folder's crl.pem
    std::vector<std::uint8_t> number; // the CRL number's INTEGER content
    std::size_t entries = 0;
    std::int64_t this_update = 0;
    std::int64_t next_update = 0;
};

// The CRL of the revoked entries, numbered `number`, signed by the CA.
ca_crl_outcome ca_crl(const ca_crl_params& params, const ca_signing_key& ca,
                      std::span<const crl_entry> entries, std::span<const std::uint8_t> number);

// The next CRL number of a CA folder without a store: kept in the folder's
// "crlnumber" file, replaced whole. Empty when it cannot be kept.
std::vector<std::uint8_t> ca_next_crl_number(const std::string& folder);
