// The certificate request action, behind the hidden "Certificate Request" button.
#include "Main.h"

void TMainWindow::cert_reqClick() {}
