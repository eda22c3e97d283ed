#pragma once
// The CA that a front end installs: a certificate file named by the user, or
// the ca.crt of a local CA folder (the one named, else the default one).

#include <cstdint>
#include <string>

#include "truststore/certificate.h"

namespace trust {

// The local CA's folder when none is named: $CERTIVANE_CA_DIR, else
// ${XDG_DATA_HOME:-~/.local/share}/certivane/ca.
std::string default_ca_folder();

// Reads the CA from `cert` when it is not empty, else from <folder>/ca.crt
// (the default folder when `folder` is empty too). *path receives the file
// read. 0, kTrustNoCaFolder, kTrustNoCaCertificate, or a code of
// load_ca_certificate().
std::int32_t load_ca(const std::string& folder, const std::string& cert, CertificateFacts* out,
                     std::string* path);

} // namespace trust
