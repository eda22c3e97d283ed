// The Local CA tab's trust stores: "Install in this computer's trust
// stores", "Remove" and "Check Status" for the stores ticked, one line per
// store (and per NSS database) in the list below them. The work is the
// trust room's (truststore/trust.h), run by TrustJob off the user-interface
// thread; the status is read again each time the tab is opened.
#include <QColor>
#include <QFile>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QPushButton>

#include "Main.h"
#include "StatusLine.h"
#include "TrustJob.h"

namespace {

void startTrustJob(TMainWindow& w, trust::Action action) {
    TrustJobParams params;
    params.action = action;
    params.folder = QFile::encodeName(w.ca_folderu->text()).toStdString();
    if (w.ca_trust_system->isChecked())
        params.stores.push_back(trust::Store::system);
    if (w.ca_trust_nss->isChecked())
        params.stores.push_back(trust::Store::nss);
    if (w.ca_trust_java->isChecked())
        params.stores.push_back(trust::Store::java);
    if (w.ca_folderu->text().isEmpty()) {
        showCaRefused(w);
        return;
    }
    if (params.stores.empty()) {
        showCaReport(w, true, QStringLiteral("Trust stores: tick at least one"));
        return;
    }
    params.helper = trustHelper();
    w.ca_trust_results->clear();
    w.enableCaInputs(false);
    showCaRunning(w, action == trust::Action::install
                         ? QStringLiteral("Installing the CA in the chosen trust stores, please "
                                          "wait...")
                     : action == trust::Action::uninstall
                         ? QStringLiteral("Removing the CA from the chosen trust stores, please "
                                          "wait...")
                         : QStringLiteral("Reading the trust stores, please wait..."));
    new TrustJob(std::move(params)); // frees itself when done
}

} // namespace

void TMainWindow::setTrustDefaults() {
    // Every store found on this machine, as the command line's default.
    const trust::Places places = trust::find_places();
    ca_trust_system->setChecked(places.system_found);
    ca_trust_nss->setChecked(true);
    ca_trust_java->setChecked(places.java_found);
}

void TMainWindow::addTrustResult(const QString& line, bool failed, const QString& roots) {
    auto* item = new QListWidgetItem(line, ca_trust_results);
    if (failed)
        item->setForeground(QColor(255, 0, 0));
    // Plain text, whatever a subject holds.
    const QString tip = roots.isEmpty() ? line : line + QLatin1Char('\n') + roots;
    item->setToolTip(QStringLiteral("<p style='white-space:pre'>") + tip.toHtmlEscaped() +
                     QStringLiteral("</p>"));
    ca_trust_results->scrollToItem(item);
}

void TMainWindow::ca_trust_installClick() {
    startTrustJob(*this, trust::Action::install);
}

bool TMainWindow::confirmTrustRemoval() {
    QStringList stores;
    if (ca_trust_system->isChecked())
        stores << QStringLiteral("the system store");
    if (ca_trust_nss->isChecked())
        stores << QStringLiteral("every browser (NSS) database of your account");
    if (ca_trust_java->isChecked())
        stores << QStringLiteral("the Java store");
    // Nothing ticked or no folder: the job refuses it without touching a store.
    if (stores.isEmpty() || ca_folderu->text().isEmpty())
        return true;
    const QString last = stores.takeLast();
    const QString where = stores.isEmpty()
                              ? last
                              : stores.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    QMessageBox ask(QMessageBox::Warning, QStringLiteral("Remove the CA from trust stores"),
                    QStringLiteral("Remove the CA \"%1\" from %2?").arg(ca_subjectu->text(), where),
                    QMessageBox::Cancel, this);
    ask.setInformativeText(QStringLiteral(
        "Programs that read these stores will no longer accept the certificates this CA "
        "issued. The CA folder, its key and its certificates are kept, and the CA can be "
        "installed again."));
    QPushButton* remove = ask.addButton(QStringLiteral("&Remove"), QMessageBox::DestructiveRole);
    ask.setDefaultButton(QMessageBox::Cancel);
    ask.exec();
    return ask.clickedButton() == remove;
}

void TMainWindow::ca_trust_removeClick() {
    if (confirmTrustRemoval())
        startTrustJob(*this, trust::Action::uninstall);
}

void TMainWindow::ca_trust_statusClick() {
    startTrustJob(*this, trust::Action::status);
}

void TMainWindow::TabControl2Change(int index) {
    // Only when no job of the tab is running: its inputs are then enabled.
    if (TabControl2->widget(index) == LocalCA && ca_trust_status->isEnabled())
        startTrustJob(*this, trust::Action::status);
}
