#pragma once
// The CA that a front end installs: a certificate file named by the user, or
// the ca.crt of a local CA folder (the one named, else the CA jobs' default
// folder, default_ca_folder() of ca/folder.h, so that `trust` finds the
// CA where `ca init` made it).

#include <cstdint>
#include <string>

#include "truststore/certificate.h"

namespace trust {

// Reads the CA from `cert` when it is not empty, else from <folder>/ca.crt
// (the default folder when `folder` is empty too). *path receives the file
// or folder read ("--ca-dir" when no folder is given and the environment
// names none). 0, kTrustNoCaFolder, kTrustNoCaCertificate, kCaFolderUnknown,
// or a code of load_ca_certificate().
std::int32_t load_ca(const std::string& folder, const std::string& cert, CertificateFacts* out,
                     std::string* path);

} // namespace trust
