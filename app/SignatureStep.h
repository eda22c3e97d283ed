#pragma once
// The closing step of "Upload and Parse Cert": once every field is on
// screen, the certificate's signature is checked against its issuer in the
// root store, unless the TBSCertificate is too long to be checked.

#include "x509/der/cert_view.h"
#include "x509/read/cert_walk.h"
#include "x509/read/field.h"

class TMainWindow;

void signatureStep(TMainWindow& window, const CertWalk& walk, CertView cert,
                   const Field& issuerCommonName, const Field& algorithm);
