// The "Generate Certificate" action.
#include "Main.h"

void TMainWindow::self_signed_certClick() {
    std::optional<keys::Passphrase> passphrase;
    if (beginGeneratorJob(*this, {save_keyu, save_certu, common_nameu}, &passphrase))
        new TCalculThread2(0, std::move(passphrase)); // frees itself when done
}
