// The certificate request action, behind the hidden "Certificate Request" button.
#include "CertRequestThread.h"
#include "Main.h"

void TMainWindow::cert_reqClick() {
    // A request carries the whole subject: every field is required.
    std::optional<keys::Passphrase> passphrase;
    if (beginGeneratorJob(*this,
                          {save_keyu, save_certu, country_nameu, state_nameu, locality_nameu,
                           org_nameu, org_unit_nameu, common_nameu},
                          &passphrase))
        new TCalculThread(0, std::move(passphrase)); // frees itself when done
}
