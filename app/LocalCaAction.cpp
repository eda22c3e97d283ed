// The Local CA tab: the folder and what it holds, "Create CA", "Issue
// Certificate", "Sign Request..." and "Export PKCS#12...". The work is the
// core's (jobs/ca.h, jobs/pkcs12_jobs.h), run off the
// user-interface thread by LocalCaJob and the export dialog's job.
#include <optional>

#include <QFile>
#include <QFileDialog>
#include <QStringList>

#include "LocalCaJob.h"
#include "Main.h"
#include "Pkcs12ExportDialog.h"
#include "StatusLine.h"
#include "base/result_text.h"
#include "x509/write/sign_scheme.h"

namespace {

std::string pathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

std::string eightBit(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

QString local(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// The names typed one per line, blank lines and surrounding blanks left out.
std::vector<std::string> typedNames(const QString& text) {
    std::vector<std::string> names;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString name = line.trimmed();
        if (!name.isEmpty())
            names.push_back(eightBit(name));
    }
    return names;
}

// The curve of an ECDSA item of the scheme list (they follow the two RSA
// schemes, as in the generator's list); nothing for an RSA scheme.
std::optional<keys::EcCurve> chosenCurve(const TMainWindow& window) {
    switch (window.ca_schemeu->currentIndex()) {
    case static_cast<int>(x509::SignScheme::ecdsa_p256):
        return keys::EcCurve::p256;
    case static_cast<int>(x509::SignScheme::ecdsa_p384):
        return keys::EcCurve::p384;
    default:
        return std::nullopt;
    }
}

} // namespace

std::array<QWidget*, 21> TMainWindow::caInputs() const {
    return {ca_folderu,      ca_browse,      ca_create,     ca_namesu,        ca_schemeu,
            ca_key_lengthu,  ca_validityu,   ca_client_box, ca_key_fileu,     ca_browse_key,
            ca_cert_fileu,   ca_browse_cert, ca_issue,      ca_sign_request,  ca_export_p12,
            ca_trust_system, ca_trust_nss,   ca_trust_java, ca_trust_install, ca_trust_remove,
            ca_trust_status};
}

void TMainWindow::enableCaInputs(bool enable) {
    for (QWidget* input : caInputs())
        input->setEnabled(enable);
    // A folder that holds a CA has one for good; without one there is
    // nothing to trust.
    if (enable) {
        ca_create->setEnabled(ca_subjectu->text().isEmpty());
        ca_trust_install->setEnabled(!ca_subjectu->text().isEmpty());
        ca_trust_remove->setEnabled(!ca_subjectu->text().isEmpty());
        // Only what this tab has made: files merely named in the boxes are
        // where the next certificate goes, and may not match each other.
        ca_export_p12->setEnabled(!caIssuedCertificate_.isEmpty());
    }
    ca_schemeuChange();
}

void TMainWindow::ca_schemeuChange() {
    ca_key_lengthu->setEnabled(ca_schemeu->isEnabled() && !chosenCurve(*this));
}

void TMainWindow::rememberCaIssued(const QString& certificate, const QString& key,
                                   const QString& caCertificate) {
    caIssuedCertificate_ = certificate;
    caIssuedKey_ = key;
    caCertificate_ = caCertificate;
}

void TMainWindow::refreshCaState() {
    const ca_status status = ca_show(pathBytes(ca_folderu->text()));
    ca_subjectu->setText(local(status.subject));
    ca_subjectu->setCursorPosition(0);
    ca_expiryu->setText(status.subject.empty() ? QString() : local(utc_text(status.not_after)));
    ca_fingerprintu->setText(local(status.fingerprint));
    ca_fingerprintu->setCursorPosition(0);
    QString state;
    if (!status.present)
        state = QStringLiteral("No CA in this folder yet: Create CA makes one.");
    else if (status.code != 0)
        state = QString::fromUtf8(result_text(status.code));
    else if (status.key_exposed)
        state = QStringLiteral("Ready; ca.key can be read by other users (make it owner-only).");
    else
        state = QStringLiteral("Ready to issue certificates.");
    ca_state->setText(state);
    if (ca_folderu->isEnabled()) {
        ca_create->setEnabled(status.subject.empty());
        ca_trust_install->setEnabled(!status.subject.empty());
        ca_trust_remove->setEnabled(!status.subject.empty());
    }
    refreshIssued();
}

void TMainWindow::ca_folderuChange() {
    refreshCaState();
}

void TMainWindow::ca_browseClick() {
    FolderDialog1->setDirectory(ca_folderu->text());
    if (FolderDialog1->exec() != QDialog::Accepted)
        return;
    const QStringList chosen = FolderDialog1->selectedFiles();
    if (!chosen.isEmpty()) {
        ca_folderu->setText(chosen.first());
        refreshCaState();
    }
}

void TMainWindow::ca_browse_keyClick() {
    chooseOutputFile(QStringLiteral("server.key"), ca_key_fileu);
}

void TMainWindow::ca_browse_certClick() {
    chooseOutputFile(QStringLiteral("server.crt"), ca_cert_fileu);
}

void TMainWindow::ca_createClick() {
    if (ca_folderu->text().isEmpty()) {
        showCaRefused(*this);
        return;
    }
    ca_init_params params;
    params.folder = pathBytes(ca_folderu->text());
    params.pss = ca_schemeu->currentIndex() == 1;
    params.curve = chosenCurve(*this);
    if (params.curve)
        params.key_bits = 0;
    enableCaInputs(false);
    showCaRunning(*this, QStringLiteral("Creating the CA's key and certificate, please wait..."));
    new LocalCaJob(params); // frees itself when done
}

void TMainWindow::ca_issueClick() {
    const std::vector<std::string> names = typedNames(ca_namesu->toPlainText());
    if (names.empty() || ca_key_fileu->text().isEmpty() || ca_cert_fileu->text().isEmpty() ||
        ca_folderu->text().isEmpty()) {
        showCaRefused(*this);
        return;
    }
    ca_issue_params params;
    params.folder = pathBytes(ca_folderu->text());
    params.names = names;
    params.key_bits = ca_key_lengthu->currentText().toInt();
    params.pss = ca_schemeu->currentIndex() == 1;
    params.curve = chosenCurve(*this);
    if (params.curve)
        params.key_bits = 0;
    params.client = ca_client_box->isChecked();
    params.key_path = pathBytes(ca_key_fileu->text());
    params.cert_path = pathBytes(ca_cert_fileu->text());
    params.made_by = "window";
    const QString days = ca_validityu->text().trimmed();
    if (!days.isEmpty()) {
        bool number = false;
        const int value = days.toInt(&number);
        // The job's rule refuses what is not at least one day; a text that
        // is no number at all never reaches it.
        params.validity_days = number ? value : 0;
    }
    enableCaInputs(false);
    showCaRunning(*this, QStringLiteral("Issuing the certificate and its key, please wait..."));
    new LocalCaJob(params);
}

void TMainWindow::ca_sign_requestClick() {
    if (ca_cert_fileu->text().isEmpty() || ca_folderu->text().isEmpty()) {
        showCaRefused(*this);
        return;
    }
    if (OpenDialog2->exec() != QDialog::Accepted || OpenDialog2->selectedFiles().isEmpty())
        return;
    ca_sign_params params;
    params.folder = pathBytes(ca_folderu->text());
    params.request_path = pathBytes(OpenDialog2->selectedFiles().first());
    params.client = ca_client_box->isChecked();
    params.cert_path = pathBytes(ca_cert_fileu->text());
    params.made_by = "window";
    const QString days = ca_validityu->text().trimmed();
    if (!days.isEmpty()) {
        bool number = false;
        const int value = days.toInt(&number);
        params.validity_days = number ? value : 0;
    }
    enableCaInputs(false);
    showCaRunning(*this, QStringLiteral("Signing the request, please wait..."));
    new LocalCaJob(params);
}

void TMainWindow::ca_export_p12Click() {
    if (caIssuedCertificate_.isEmpty())
        return;
    openPkcs12Export(this, caIssuedCertificate_, caIssuedKey_, caCertificate_);
}
