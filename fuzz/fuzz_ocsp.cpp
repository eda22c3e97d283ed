// The OCSP responder's door: arbitrary bytes as a request, through the
// strict reader and, when read, every CertID's parts; and the same bytes as
// a response, as `verify --check-revocation` reads what a responder sent.

#include <cstddef>
#include <cstdint>
#include <span>

#include "x509/read/ocsp_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    x509::OcspRequest request;
    if (x509::read_ocsp_request(bytes, &request) == 0) {
        // Every range the reader hands out lies inside its copy.
        if (request.ids.empty() || request.ids.size() > x509::kMaxOcspRequests)
            __builtin_trap();
        for (const x509::CertId& id : request.ids)
            for (const x509::Span s : {id.whole, id.name_hash, id.key_hash, id.serial})
                if (s.offset + static_cast<std::uint64_t>(s.length) > request.der.size())
                    __builtin_trap();
    }
    x509::OcspResponse response;
    if (x509::read_ocsp_response(bytes, &response) == 0 &&
        response.responses.size() > x509::kMaxOcspRequests)
        __builtin_trap();
    return 0;
}
