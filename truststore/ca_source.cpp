#include "truststore/ca_source.h"

#include <cstdlib>

#include "truststore/files.h"
#include "truststore/result_codes.h"

namespace trust {

std::string default_ca_folder() {
    const char* named = std::getenv("CERTIVANE_CA_DIR");
    if (named != nullptr && named[0] != '\0')
        return named;
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] != '\0')
        return std::string(data) + "/certivane/ca";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/share/certivane/ca";
}

std::int32_t load_ca(const std::string& folder, const std::string& cert, CertificateFacts* out,
                     std::string* path) {
    if (!cert.empty()) {
        *path = cert;
        return load_ca_certificate(cert, out);
    }
    const std::string dir = folder.empty() ? default_ca_folder() : folder;
    *path = dir;
    if (!is_directory(dir))
        return kTrustNoCaFolder;
    *path = dir + "/ca.crt";
    if (!is_file(*path))
        return kTrustNoCaCertificate;
    return load_ca_certificate(*path, out);
}

} // namespace trust
