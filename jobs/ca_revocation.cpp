/*
 * Builds, signs and writes a CA's certificate revocation list, and hands out the next CRL number
 * for a folder that keeps its own counter. ca_crl checks the validity period and builds the issuer
 * from the CA certificate. It then signs through build_ca_crl and writes crl.pem in the CA folder,
 * plus an optional second copy. Each failure is reported as a ca_outcome naming its stage. The
 * number ca_crl uses comes from its caller; ca_next_crl_number has already saved its counter
 * before returning, so a later failed CRL leaves that number unused.
 */
#include "jobs/ca_revocation.h"

#include <ctime>
#include <filesystem>
#include <fstream>

#include "jobs/result_codes.h"
#include "x509/write/pem_writer.h"

namespace {

constexpr char kCrlNumberName[] = "crlnumber";

std::string in_folder(const std::string& folder, const char* name) {
    return (std::filesystem::path(folder) / name).string();
}

// The subject names what the failure concerns (an option, the CA folder or a file path); every
// other field keeps its default.
ca_outcome failed(ca_stage stage, std::int32_t code, std::string subject) {
    ca_outcome out;
    out.stage = stage;
    out.code = code;
    out.subject = std::move(subject);
    return out;
}

} // namespace

ca_crl_outcome ca_crl(const ca_crl_params& params, const ca_signing_key& ca,
                      std::span<const crl_entry> entries, std::span<const std::uint8_t> number) {
    ca_crl_outcome out;
    const std::int32_t days = params.days.value_or(kCrlDefaultDays);
    // Valid range is 1 to kCrlMaxDays; an absent value becomes 7, while 0 or 367 is refused before
    // any signing.
    if (days < 1 || days > kCrlMaxDays) {
        out.outcome = failed(ca_stage::invalid_input, kCrlDaysOutOfRange, "--days");
        return out;
    }
    const x509::Certificate& cert = ca.certificate;
    const crl_issuer issuer{ca.algorithm, cert.bytes(cert.subject.der),
                            cert.bytes(cert.extensions.subject_key_id), cert.bytes(cert.key.key)};
    const auto this_update = static_cast<std::int64_t>(std::time(nullptr));
    // A day is 86400 seconds, so 7 days puts next_update 604800 seconds after this_update.
    const std::int64_t next_update = this_update + static_cast<std::int64_t>(days) * 86400;
    std::vector<std::uint8_t> der;
    if (const std::int32_t rc =
            build_ca_crl(issuer, ca.key, this_update, next_update, number, entries, &der);
        rc != 0) {
        out.outcome = failed(ca_stage::signature, rc, ca.folder);
        return out;
    }
    out.crl_path = in_folder(ca.folder, kCaCrlName);
    const std::string pem = crl_pem(der);
    const std::span<const std::uint8_t> pem_bytes(reinterpret_cast<const std::uint8_t*>(pem.data()),
                                                  pem.size());
    // crl.pem always gets PEM; out_path gets DER only when params.der is set. Both files go
    // through one write_files_whole call.
    std::vector<whole_file> files = {{out.crl_path, pem_bytes, false}};
    if (!params.out_path.empty())
        files.push_back(
            {params.out_path, params.der ? std::span<const std::uint8_t>(der) : pem_bytes, false});
    if (const std::int32_t rc = write_files_whole(files); rc != 0) {
        // Whenever out_path was given, the reported subject is out_path, whichever of the two
        // files failed.
        out.outcome = failed(ca_stage::output_file, rc,
                             params.out_path.empty() ? out.crl_path : params.out_path);
        return out;
    }
    // The result fields are filled only after both writes succeeded.
    out.number.assign(number.begin(), number.end());
    out.entries = entries.size();
    out.this_update = this_update;
    out.next_update = next_update;
    return out;
}

std::vector<std::uint8_t> ca_next_crl_number(const std::string& folder) {
    const std::string path = in_folder(folder, kCrlNumberName);
    std::uint64_t last = 0;
    // A missing or unreadable file leaves last at 0, and text that is not a number also extracts
    // as 0, so the first number handed out is 1.
    if (std::ifstream in(path); in)
        in >> last;
    const std::uint64_t next = last + 1;
    const std::string text = std::to_string(next) + "\n";
    const whole_file file{
        path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, false};
    // The new count is saved before the number is returned; a failed save returns an empty vector
    // instead.
    if (write_files_whole(std::span(&file, 1)) != 0)
        return {};
    return unsigned_integer_content(next);
}
