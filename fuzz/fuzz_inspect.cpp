// The inspector over any file: certificates (PEM blocks or DER) or a
// request, opened by the one rule of both front ends, then every text, tree,
// value and acceptance rule built from the records. Nothing may read outside
// the record's bytes, and the texts must be built whatever the extensions
// hold (the policy qualifiers, access descriptions, policy mappings and
// constraints and SCT lists are read here, not by the record). Files are
// opened as the front ends that show them do, as readable, so that the
// malformed extensions and keys a record keeps are shown too.

#include <cstddef>
#include <cstdint>
#include <span>

#include "inspect/acceptance.h"
#include "inspect/details.h"
#include "inspect/open_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    inspect::OpenedFile file;
    if (inspect::open_bytes(std::span<const std::uint8_t>(data, size), &file,
                            x509::Reading::readable) != 0)
        return 0;
    const std::int64_t now = 1700000000;
    std::size_t total = 0;
    if (file.is_request) {
        total += inspect::details_text(inspect::request_details(file.request)).size();
        total += inspect::request_value(file.request).members().size();
    }
    for (const x509::Certificate& cert : file.certificates) {
        total += inspect::details_text(inspect::certificate_details(cert, now)).size();
        total += inspect::certificate_value(cert, now).members().size();
        total += inspect::certificate_caption(cert).size();
        for (const std::string& line : inspect::certificate_defect_lines(cert))
            total += line.size();
        for (const inspect::RuleResult& r : inspect::check_acceptance(cert, now))
            total += r.detail.size();
    }
    if (total == 0 && (file.is_request || !file.certificates.empty()))
        __builtin_trap(); // a record always has something to show
    return 0;
}
