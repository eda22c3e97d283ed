/*
 * Revokes and releases holds on certificates named by file or hex serial, and builds the CA's CRL
 * from the store. ca_revoke and ca_unrevoke pass each target through resolve, which fills its
 * serial and subject or sets its own code. Only a store fault stops their loop, so targets handled
 * before it stay changed. crl_entries and next_crl_number read the store, and ca_crl signs their
 * results and publishes them.
 */
#include "ca/revocation.h"

#include <ctime>
#include <filesystem>

#include "ca/records.h"
#include "ca/result_codes.h"
#include "inspect/names.h"
#include "x509/read/cert_files.h"
#include "x509/read/verify_signature.h"
#include "x509/write/pem_writer.h"

namespace {

std::string hex_of(std::span<const std::uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * bytes.size());
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Both tests are needed. The issuer name must equal the CA's subject byte for byte, and the
// signature must verify under the CA's key, so a certificate that names this CA but was signed by
// another key is refused.
bool issued_by(const x509::Certificate& cert, const x509::Certificate& ca) {
    const auto a = cert.bytes(cert.issuer.der), b = ca.bytes(ca.subject.der);
    return std::equal(a.begin(), a.end(), b.begin(), b.end()) &&
           x509::verify_certificate_signature(cert, ca) == 0;
}

// The serial of a target: a certificate file (checked against the CA and
// recorded when the store does not know it yet) or hex.
bool resolve(certificate_store& store, const x509::Certificate& ca, revocation_target& t,
             store_status* failure) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(t.given, ec)) {
        std::vector<x509::Certificate> certs;
        if (const std::int32_t rc = x509::read_certificate_file(t.given, &certs); rc != 0) {
            t.code = rc;
            return false;
        }
        const x509::Certificate& cert = certs.front();
        // The serial and subject are filled before the issuer check, so a refused file is still
        // reported with what it names.
        t.serial = serial_hex(cert.bytes(cert.serial));
        t.subject = inspect::rfc4514(cert.subject, cert.der);
        if (!issued_by(cert, ca)) {
            t.code = kCaNotIssuedHere;
            return false;
        }
        const store_status recorded =
            store.insert_certificate(certificate_row(cert, "import", {}, {}));
        // Already recorded counts as success. A duplicate serial means a different certificate
        // already holds that serial, so this file cannot be the one issued here. Any other fault
        // goes back through failure with t.code untouched.
        if (!recorded.ok() && recorded.code != kStoreAlreadyRecorded) {
            if (recorded.code == kStoreDuplicateSerial) {
                t.code = kCaNotIssuedHere;
                return false;
            }
            *failure = recorded;
            return false;
        }
        return true;
    }
    // Not a file, so the text is taken as a serial; an empty store_serial result is reported as
    // neither serial nor file.
    t.serial = store_serial(t.given);
    if (t.serial.empty()) {
        t.code = kCaNotSerialOrFile;
        return false;
    }
    stored_certificate row;
    const store_status found = store.find_by_serial(t.serial, row);
    // A missing row is a result for this target; any other lookup fault belongs to the store and
    // stops the caller.
    if (!found.ok()) {
        if (found.code == kStoreNotFound) {
            t.code = kStoreNotFound;
            return false;
        }
        *failure = found;
        return false;
    }
    t.subject = row.subject_text;
    return true;
}

} // namespace

std::vector<std::uint8_t> serial_integer(const std::string& hex) {
    // An odd count of digits gets a leading zero, so "abc" becomes bytes 0x0a 0xbc.
    std::string digits = hex.size() % 2 == 1 ? "0" + hex : hex;
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    // Leading zero bytes are dropped while the value stays positive, and a zero is put back when
    // the top bit is set or nothing is left. "0001" gives {0x01}, "80" gives {0x00, 0x80} and ""
    // gives {0x00}, the minimal DER INTEGER form.
    while (out.size() > 1 && out[0] == 0 && out[1] < 0x80)
        out.erase(out.begin());
    if (out.empty() || out[0] >= 0x80)
        out.insert(out.begin(), 0);
    return out;
}

std::string serial_hex(std::span<const std::uint8_t> integer) {
    return store_serial(hex_of(integer));
}

store_status ca_revoke(certificate_store& store, const x509::Certificate& ca,
                       std::optional<der::RevocationReason> reason, std::int64_t at,
                       std::vector<revocation_target>* targets) {
    const std::string reason_text =
        reason ? std::string(der::revocation_reason_text(*reason)) : std::string();
    for (revocation_target& t : *targets) {
        store_status failure;
        if (!resolve(store, ca, t, &failure)) {
            // When failure is set, the store failed and the whole call ends; otherwise the target
            // keeps its code and the loop moves on.
            if (!failure.ok())
                return failure;
            continue;
        }
        const store_status marked = store.mark_revoked(t.serial, at, reason_text);
        // Already revoked and not found become the target's code. Any other failure ends the call,
        // and targets before it stay marked.
        if (!marked.ok() && marked.code != kStoreAlreadyRevoked && marked.code != kStoreNotFound)
            return marked;
        t.code = marked.code;
    }
    return {};
}

store_status ca_unrevoke(certificate_store& store, const x509::Certificate& ca,
                         std::vector<revocation_target>* targets) {
    for (revocation_target& t : *targets) {
        store_status failure;
        if (!resolve(store, ca, t, &failure)) {
            if (!failure.ok())
                return failure;
            continue;
        }
        const store_status released = store.release_hold(t.serial);
        // As in ca_revoke, a certificate not on hold or not found is a result for this target; any
        // other failure ends the call.
        if (!released.ok() && released.code != kStoreNotOnHold && released.code != kStoreNotFound)
            return released;
        t.code = released.code;
    }
    return {};
}

store_status crl_entries(certificate_store& store, std::vector<crl_entry>* out) {
    std::vector<stored_revocation> rows;
    if (const store_status s = store.revocations(rows); !s.ok())
        return s;
    // The output is cleared only after the store read succeeds, so a failure leaves it as it was.
    out->clear();
    out->reserve(rows.size());
    for (const stored_revocation& r : rows) {
        crl_entry e;
        // Serials go from the store's hex to INTEGER content. A reason text that does not parse
        // leaves the entry with no reason.
        e.serial = serial_integer(r.serial);
        e.revoked_at = r.revoked_at;
        // "unspecified" is left out of a CRL, as RFC 5280 asks.
        if (const auto reason = der::revocation_reason_from_text(r.reason);
            reason && *reason != der::RevocationReason::unspecified)
            e.reason = reason;
        out->push_back(std::move(e));
    }
    return {};
}

store_status next_crl_number(certificate_store& store, std::vector<std::uint8_t>* out) {
    std::int64_t number = 0;
    if (const store_status s = store.next_crl_number(number); !s.ok())
        return s;
    *out = unsigned_integer_content(static_cast<std::uint64_t>(number));
    return {};
}

ca_crl_outcome ca_crl(const ca_crl_params& params, const ca_signing_key& ca,
                      std::span<const crl_entry> entries, std::span<const std::uint8_t> number) {
    ca_crl_outcome out;
    // Days default to 7 and must lie in 1 to 366; anything else stops before signing, with the
    // days field named.
    const std::int32_t days = params.days.value_or(kCrlDefaultDays);
    if (days < 1 || days > kCrlMaxDays) {
        out.outcome.stage = ca_stage::invalid_input;
        out.outcome.code = kCrlDaysOutOfRange;
        out.outcome.field = ca_field::days;
        return out;
    }
    const x509::Certificate& cert = ca.certificate;
    // The CRL's issuer comes from the CA certificate: its subject DER, its subject key identifier
    // and its public key, with the CA key's algorithm.
    const crl_issuer issuer{ca.algorithm, cert.bytes(cert.subject.der),
                            cert.bytes(cert.extensions.subject_key_id), cert.bytes(cert.key.key)};
    const auto this_update = static_cast<std::int64_t>(std::time(nullptr));
    // nextUpdate is a whole number of days after thisUpdate: 7 days gives thisUpdate + 604800
    // seconds.
    const std::int64_t next_update = this_update + static_cast<std::int64_t>(days) * 86400;
    std::vector<std::uint8_t> der;
    if (const std::int32_t rc =
            build_ca_crl(issuer, ca.key, this_update, next_update, number, entries, &der);
        rc != 0) {
        out.outcome.stage = ca_stage::signature;
        out.outcome.code = rc;
        out.outcome.subject = ca.folder;
        return out;
    }
    out.crl_path = ca_folder_file(ca.folder, kCaCrlName);
    const std::string pem = crl_pem(der);
    // The folder's crl.pem is always PEM, and the out_path copy is DER or PEM according to
    // params.der. Both go out in one publish call that replaces existing files.
    std::vector<publish_file> files = {{out.crl_path, text_bytes(pem)}};
    if (!params.out_path.empty())
        files.push_back(
            {params.out_path, params.der ? std::span<const std::uint8_t>(der) : text_bytes(pem)});
    if (const publish_result written = publish_files(files, publish_mode::replace); !written.ok()) {
        out.outcome.stage = ca_stage::output_file;
        out.outcome.code = write_code(written);
        // The outcome names the file that failed, found by the index that publish_files reports.
        out.outcome.subject = files[written.index].path;
        return out;
    }
    out.number.assign(number.begin(), number.end());
    out.entries = entries.size();
    out.this_update = this_update;
    out.next_update = next_update;
    return out;
}
