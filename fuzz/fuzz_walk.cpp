// The viewer's whole read of a certificate: the walk and every field decoder
// over arbitrary DER bytes, written through the string fields. libFuzzer's
// buffer is exactly the input's size, so any read past it is reported.

#include <cstddef>
#include <cstdint>

#include "x509/read/cert_walk.h"
#include "x509/read/string_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Shown shown;
    CertWalk walk;
    shown.result = walk_certificate(shown.fields(), CertView{data, size}, &walk);
    // The walk's own account of the TBSCertificate must lie inside the bytes
    // when it says the certificate was complete.
    if (shown.result == 0 && walk.complete &&
        !cert_has(CertView{data, size}, walk.cursor, walk.tbs_header + walk.tbs_length))
        __builtin_trap();
    return 0;
}
