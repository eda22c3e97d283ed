/*
 * Walks certificate bytes from a copy that ends right before an inaccessible page, and loads PEM
 * files into such walks; a file that does not load gives a Shown whose result is -1 and nothing
 * walked.
 */
#include "support/shown_walk.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "support/guarded_bytes.h"
#include "x509/read/cert_loader.h"

Shown walk_bytes(const std::vector<std::uint8_t>& der) {
    Shown shown;
    const GuardedBytes exact(der);
    shown.result =
        walk_certificate(shown.fields(), CertView{exact.data(), exact.size()}, &shown.walk);
    return shown;
}

Shown walk_file(const std::string& path, std::vector<std::uint8_t>* der) {
    std::uint8_t* bytes = nullptr;
    std::uint64_t length = 0;
    // The buffer file_to_hex hands back is copied into a vector and released with std::free before
    // the walk.
    if (file_to_hex(&bytes, &length, path.c_str()) != 0) {
        Shown failed;
        failed.result = -1;
        return failed;
    }
    std::vector<std::uint8_t> copy(bytes, bytes + length);
    std::free(bytes);
    if (der != nullptr)
        *der = copy;
    return walk_bytes(copy);
}
