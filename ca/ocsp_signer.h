#pragma once
// The CA's delegated OCSP responder (RFC 6960 4.2.2.2): a short-lived
// certificate for OCSP signing alone, with a key of its own, so that `serve`
// answers without the CA's key signing every answer. It is issued through
// the CA's store like every certificate the CA signs, kept in the CA folder
// beside ca.crt, and issued again by the server before it runs out.

#include <cstdint>
#include <optional>
#include <string>

#include "ca/issuance.h"
#include "ca/store.h"
#include "keys/passphrase.h"
#include "keys/private_key.h"
#include "x509/read/cert_record.h"

inline constexpr char kOcspSignerCertificateName[] = "ocsp-signer.crt";
inline constexpr char kOcspSignerKeyName[] = "ocsp-signer.key";
// No revocation check covers the responder (no-check), so its life is what
// bounds a leaked key: a week by default, a month at most.
inline constexpr std::int32_t kOcspSignerDefaultDays = 7;
inline constexpr std::int32_t kOcspSignerMaxDays = 30;

// The responder's certificate and key, and how its key signs.
struct ocsp_signer {
    x509::Certificate certificate;
    keys::PrivateKey key;
    x509::SigAlg algorithm = x509::SigAlg::unknown;
};

struct ocsp_signer_params {
    std::string folder; // empty: default_ca_folder()
    std::optional<std::int32_t> days;
    const keys::Passphrase* ca_passphrase = nullptr;
    std::string db_url;
    std::string made_by = "cli-ocsp-signer";
};

// `ocsp-signer init`: a new responder for the folder's CA, replacing the
// one before (which simply runs out). The outcome names the two files.
ca_outcome ca_ocsp_signer_init(const ocsp_signer_params& params);

// A new responder under a CA already loaded with its store (the server's
// renewal): a fresh key of the CA's kind, recorded, then both files
// written. `days` as checked by ocsp_signer_days_rule.
ca_outcome issue_ocsp_signer(const ca_signing_key& ca, certificate_store& store, std::int32_t days,
                             const std::string& made_by, ocsp_signer* out);

// 0, or kOcspSignerDaysOutOfRange.
std::int32_t ocsp_signer_days_rule(std::int32_t days);

// The folder's responder, when it has one (*present). 0 when there is none
// or it is usable; else a code (the reader's, kCaNotIssuedHere,
// kKeyCertificateMismatch) with the file in *subject.
std::int32_t load_ocsp_signer(const ca_signing_key& ca, ocsp_signer* out, bool* present,
                              std::string* subject);

// Due for a new one: a third of its life left, or no longer valid at `now`.
bool ocsp_signer_due(const x509::Certificate& certificate, std::int64_t now);

// Its lifetime in whole days (at least 1, at most kOcspSignerMaxDays), so
// that the one issued next lives as long.
std::int32_t ocsp_signer_lifetime_days(const x509::Certificate& certificate);
