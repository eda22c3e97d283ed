// The "Generate Certificate" action.
#include "Main.h"

void TMainWindow::self_signed_certClick() {}
