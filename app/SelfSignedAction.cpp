// The "Generate Certificate" action.
#include "Main.h"

void TMainWindow::self_signed_certClick() {
    if (beginGeneratorJob(*this, {save_keyu, save_certu, common_nameu}))
        new TCalculThread2(0); // frees itself when done
}
