// The PEM loading path on arbitrary file contents: file_to_hex with the
// Base64 decoding behind it, then the viewer's walk over whatever loaded.
// The decoder is also driven directly over the bytes, which are not zero
// terminated, so a read past the count it is given is reported.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "temp_dir.h"
#include "x509/read/base64_decode.h"
#include "x509/read/cert_loader.h"
#include "x509/read/cert_walk.h"
#include "x509/read/string_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint64_t decoded_length = 0;
    std::uint8_t* decoded =
        b64_decode_ex(reinterpret_cast<const char*>(data), size, &decoded_length);
    // Four characters never give more than three bytes.
    if (decoded == nullptr || decoded_length > size / 4 * 3 + 2 || decoded[decoded_length] != 0)
        __builtin_trap();
    std::free(decoded);

    static const std::filesystem::path path = certivane_fuzz::temp_dir() / "input.crt";
    if (!certivane_fuzz::write_file(path, data, size))
        std::abort();
    std::uint8_t* bytes = nullptr;
    std::uint64_t length = 0;
    const int rc = file_to_hex(&bytes, &length, path.c_str());
    if (rc != 0) {
        if (bytes != nullptr || (rc != kCertFileBadFormat && rc != kCertFileCannotOpen))
            __builtin_trap();
        return 0;
    }
    if (length > size || bytes[length] != 0)
        __builtin_trap();
    Shown shown;
    CertWalk walk;
    walk_certificate(shown.fields(), CertView{bytes, length}, &walk);
    std::free(bytes);
    return 0;
}
