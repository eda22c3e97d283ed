#pragma once
// The closing step of "Upload and Parse Cert": once every field is on
// screen, the certificate's signature is checked against its issuer in the
// root store, unless the TBSCertificate is too long to be checked.

#include "x509/cert_view.h"
#include "x509/cert_walk.h"
#include "x509/field.h"

class TMainWindow;

void signatureStep(TMainWindow& window, const CertWalk& walk, CertView cert,
                   const Field& issuerCommonName, const Field& algorithm);
