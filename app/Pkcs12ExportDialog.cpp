/*
 * Exports a certificate, its key and an optional chain into a PKCS#12 bundle. exportButtonClick
 * checks the fields and opens the key without a passphrase to find out whether it is protected. It
 * then asks for the key's passphrase if one is needed and for the bundle's passphrase unless "No
 * passphrase" is ticked, and hands everything to a Pkcs12ExportJob thread. The job decrypts the
 * key, runs export_pkcs12, names the file that matches the failing stage, and calls finish on the
 * dialog's thread. busy_ is set from the start of a job until finish, and while it is set reject
 * leaves the dialog open.
 */
#include "Pkcs12ExportDialog.h"

#include <QFile>
#include <QFileDialog>
#include <QPushButton>

#include "PassphraseDialog.h"
#include "base/result_text.h"
#include "keys/key_reader.h"
#include "keys/result_codes.h"
#include "ui_Pkcs12ExportDialog.h"

namespace {

std::string pathBytes(const QString& path) {
    // Paths handed to the core are in the platform's 8-bit file name encoding, not plain UTF-8.
    return QFile::encodeName(path).toStdString();
}

QString text(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace

Pkcs12ExportDialog::Pkcs12ExportDialog(QWidget* parent, const QString& certificatePath,
                                       const QString& keyPath, const QString& chainPath)
    : QDialog(parent), ui(new Ui::Pkcs12ExportDialog), saveDialog_(new QFileDialog(this)) {
    ui->setupUi(this);
    ui->certEdit->setText(certificatePath);
    ui->keyEdit->setText(keyPath);
    ui->chainEdit->setText(chainPath);
    // Proposes a bundle name next to the certificate: "/ca/site.crt" becomes "/ca/site.p12", while
    // "site.cer" has no suffix removed and becomes "site.cer.p12".
    if (!certificatePath.isEmpty()) {
        QString out = certificatePath;
        if (out.endsWith(".crt") || out.endsWith(".pem"))
            out.chop(4);
        ui->outEdit->setText(out + ".p12");
    }
    saveDialog_->setWindowTitle(tr("Save the PKCS#12 bundle"));
    saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
    saveDialog_->setFileMode(QFileDialog::AnyFile);
    saveDialog_->setNameFilter(tr("PKCS#12 bundles (*.p12 *.pfx)"));
    connect(ui->exportButton, &QPushButton::clicked, this, &Pkcs12ExportDialog::exportButtonClick);
    connect(ui->chooseOutButton, &QPushButton::clicked, this,
            &Pkcs12ExportDialog::chooseOutButtonClick);
    // Close goes through the reject override, so it is subject to the same busy check as Escape.
    connect(ui->closeButton, &QPushButton::clicked, this, &Pkcs12ExportDialog::reject);
}

Pkcs12ExportDialog::~Pkcs12ExportDialog() {
    delete ui;
}

void Pkcs12ExportDialog::reject() {
    // The job reports back to this dialog: it stays until the job is done.
    if (!busy_)
        QDialog::reject();
}

void Pkcs12ExportDialog::chooseOutButtonClick() {
    // Opens the save dialog on the current output path, so a path the user typed is kept as the
    // starting choice.
    saveDialog_->selectFile(ui->outEdit->text());
    if (saveDialog_->exec() != QDialog::Accepted)
        return;
    const QStringList chosen = saveDialog_->selectedFiles();
    if (!chosen.isEmpty())
        ui->outEdit->setText(chosen.first());
}

void Pkcs12ExportDialog::exportButtonClick() {
    const QString cert = ui->certEdit->text(), key = ui->keyEdit->text(), out = ui->outEdit->text();
    if (cert.isEmpty() || key.isEmpty() || out.isEmpty()) {
        ui->statusLabel->setText(tr("Name the certificate, the key and the bundle file"));
        return;
    }
    // A protected key is found out without its passphrase; decrypting it is
    // the job's.
    std::optional<keys::Passphrase> keyPassphrase;
    keys::PrivateKey probe;
    keys::KeyFileFacts facts;
    // The key is read without a passphrase only to classify it. kKeyEncrypted means it is
    // protected; any other nonzero code is reported with the key's path and stops the export. The
    // probe key itself is not used further.
    const std::int32_t read = keys::read_private_key_file(pathBytes(key), &probe, &facts);
    if (read != 0 && read != kKeyEncrypted) {
        ui->statusLabel->setText(key + ": " + text(result_text(read)));
        return;
    }
    if (read == kKeyEncrypted) {
        keys::Passphrase given;
        // Cancelling the key's passphrase ends the export before any bundle passphrase is asked.
        if (!askPassphrase(this, tr("The key %1 is protected. Its passphrase:").arg(key),
                           PassphraseKind::existing, &given))
            return;
        keyPassphrase = std::move(given);
    }
    keys::Passphrase passphrase;
    // With "No passphrase" ticked, the bundle passphrase stays default-constructed and no dialog
    // appears.
    if (!ui->noPassphraseBox->isChecked() &&
        !askPassphrase(this,
                       tr("The bundle %1 will be protected by this passphrase; the importer "
                          "asks for it.")
                           .arg(out),
                       PassphraseKind::fresh, &passphrase))
        return;

    pkcs12_export_params params;
    params.certificate_path = pathBytes(cert);
    params.chain_path = pathBytes(ui->chainEdit->text());
    params.output_path = pathBytes(out);
    params.friendly_name = ui->nameEdit->text().toStdString();
    // Set before the thread starts, so a close request during the job is already ignored.
    busy_ = true;
    ui->exportButton->setEnabled(false);
    ui->closeButton->setEnabled(false);
    ui->statusLabel->setText(tr("Exporting..."));
    auto* job = new Pkcs12ExportJob(this, std::move(params), pathBytes(key),
                                    std::move(keyPassphrase), std::move(passphrase));
    // The job is deleted through the event loop once its thread has finished, after run has
    // returned from its blocking report.
    connect(job, &QThread::finished, job, &QObject::deleteLater);
    job->start();
}

void Pkcs12ExportDialog::finish(pkcs12_outcome outcome, const QString& subject) {
    busy_ = false;
    ui->exportButton->setEnabled(true);
    ui->closeButton->setEnabled(true);
    if (outcome.ok())
        ui->statusLabel->setText(tr("Bundle written: %1").arg(ui->outEdit->text()));
    else
        ui->statusLabel->setText(subject + ": " + text(result_text(outcome.code)));
}

Pkcs12ExportJob::Pkcs12ExportJob(Pkcs12ExportDialog* dialog, pkcs12_export_params params,
                                 std::string keyPath, std::optional<keys::Passphrase> keyPassphrase,
                                 keys::Passphrase passphrase)
    : dialog_(dialog), params_(std::move(params)), keyPath_(std::move(keyPath)),
      keyPassphrase_(std::move(keyPassphrase)), passphrase_(std::move(passphrase)) {}

// Runs on the worker thread. The key is decrypted again here, with the given passphrase or none,
// and the core's facts about the file are not asked for.
void Pkcs12ExportJob::run() {
    keys::PrivateKey key;
    pkcs12_outcome outcome;
    QString subject;
    if (const std::int32_t rc = keys::read_private_key_file(
            keyPath_, &key, nullptr, keyPassphrase_ ? &*keyPassphrase_ : nullptr);
        rc != 0) {
        // A key that fails to open now, for example through a wrong passphrase, is reported as the
        // key stage with the key's path.
        outcome = {pkcs12_stage::key, rc};
        subject = QFile::decodeName(keyPath_.c_str());
    } else {
        // params_.key points at the local key, which is valid only until run returns, so
        // export_pkcs12 must be called within this scope.
        params_.key = &key;
        params_.key_path = keyPath_;
        params_.passphrase = &passphrase_;
        outcome = export_pkcs12(params_);
        // The failing stage decides which file is named in the report; any stage not listed,
        // including success, names the bundle file.
        switch (outcome.stage) {
        case pkcs12_stage::certificate:
            subject = QFile::decodeName(params_.certificate_path.c_str());
            break;
        case pkcs12_stage::chain:
            subject = QFile::decodeName(params_.chain_path.c_str());
            break;
        case pkcs12_stage::key:
            subject = QFile::decodeName(keyPath_.c_str());
            break;
        default:
            subject = QFile::decodeName(params_.output_path.c_str());
            break;
        }
    }
    Pkcs12ExportDialog* dialog = dialog_;
    // The blocking queued call runs finish on the dialog's thread and makes run wait until it has
    // returned. The dialog pointer is copied into a local so the lambda captures it by value.
    QMetaObject::invokeMethod(
        dialog, [dialog, outcome, subject] { dialog->finish(outcome, subject); },
        Qt::BlockingQueuedConnection);
}

void openPkcs12Export(QWidget* parent, const QString& certificatePath, const QString& keyPath,
                      const QString& chainPath) {
    Pkcs12ExportDialog dialog(parent, certificatePath, keyPath, chainPath);
    // exec returns only after reject, and reject does nothing while a job is running.
    dialog.exec();
}
