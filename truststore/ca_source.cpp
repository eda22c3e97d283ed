/*
 * Chooses the CA file to read and reads it: the explicit certificate file first, else the CA
 * certificate file inside the given folder or the default CA folder.
 */
#include "truststore/ca_source.h"

#include "ca/folder.h"
#include "ca/result_codes.h"
#include "truststore/files.h"
#include "truststore/result_codes.h"

namespace trust {

std::int32_t load_ca(const std::string& folder, const std::string& cert, CertificateFacts* out,
                     std::string* path) {
    if (!cert.empty()) {
        *path = cert;
        return load_ca_certificate(cert, out);
    }
    const std::string dir = folder.empty() ? default_ca_folder() : folder;
    if (dir.empty()) {
        *path = "--ca-dir";
        return kCaFolderUnknown;
    }
    *path = dir;
    // *path is set before each check, so a failure code comes with the exact folder or file that
    // was missing.
    if (!is_directory(dir))
        return kTrustNoCaFolder;
    *path = dir + "/" + kCaCertificateName;
    if (!is_file(*path))
        return kTrustNoCaCertificate;
    return load_ca_certificate(*path, out);
}

} // namespace trust
