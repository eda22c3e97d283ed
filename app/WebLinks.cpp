// The three web pages of the About and Copyright tabs.
#include "Main.h"
#include "Settings.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

// The desktop's browser opens the page; whether it could is not our concern,
// and nothing is shown when it could not.
void openWebPage(const char* address) {
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(address)));
}

} // namespace

void TMainWindow::Image1Click() {
    openWebPage(settings::maker_site_url);
}

void TMainWindow::Image2Click() {
    openWebPage(settings::distributor_site_url);
}

void TMainWindow::PrivacyLabelClick() {
    openWebPage(settings::privacy_page_url);
}
