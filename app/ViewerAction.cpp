// The viewer's "Upload and Parse Cert" action.
#include "Main.h"

void TMainWindow::ParseBtnClick() {}
