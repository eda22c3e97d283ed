#pragma once
// The closing step of "Upload and Parse Cert": once every field is on
// screen, the loaded certificate bytes go to the core, which reads their
// record and checks the signature against the issuer in the root store
// (unless the TBSCertificate is too long to be checked).

#include "der/cert_view.h"

class TMainWindow;

void signatureStep(TMainWindow& window, CertView cert);
