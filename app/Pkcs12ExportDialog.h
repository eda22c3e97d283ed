#pragma once
// "Export PKCS#12...": a key with its certificate and chain into one
// protected bundle (Pkcs12ExportDialog.ui). The key's passphrase is asked
// when the key has one, the bundle's twice (unless "No passphrase" is
// ticked); the export runs on a worker thread through the same job as the
// command line's `pkcs12 export`.

#include <optional>
#include <string>

#include <QDialog>
#include <QThread>

#include "jobs/pkcs12_jobs.h"
#include "keys/passphrase.h"

namespace Ui {
class Pkcs12ExportDialog;
}

class QFileDialog;

class Pkcs12ExportDialog : public QDialog {
    Q_OBJECT

  public:
    // The certificate and key to export, as the Local CA tab knows them, and
    // the certificates that vouch for it (the CA's), shown as the chain.
    Pkcs12ExportDialog(QWidget* parent, const QString& certificatePath, const QString& keyPath,
                       const QString& chainPath = QString());
    ~Pkcs12ExportDialog() override;

    // The save dialog behind "Choose...".
    QFileDialog* saveDialog() const { return saveDialog_; }
    bool busy() const { return busy_; }

  public slots:
    void exportButtonClick();
    void chooseOutButtonClick();
    void reject() override;

  private:
    friend class Pkcs12ExportJob;
    // From the job, on the user-interface thread.
    void finish(pkcs12_outcome outcome, const QString& subject);

    Ui::Pkcs12ExportDialog* ui;
    QFileDialog* saveDialog_;
    bool busy_ = false;
};

// The export off the user-interface thread: reads the key (with its
// passphrase), then runs export_pkcs12 and reports back to the dialog in a
// blocking call (the dialog stays while a job runs).
class Pkcs12ExportJob : public QThread {
    Q_OBJECT

  public:
    Pkcs12ExportJob(Pkcs12ExportDialog* dialog, pkcs12_export_params params, std::string keyPath,
                    std::optional<keys::Passphrase> keyPassphrase, keys::Passphrase passphrase);

  protected:
    void run() override;

  private:
    Pkcs12ExportDialog* dialog_;
    pkcs12_export_params params_;
    std::string keyPath_;
    std::optional<keys::Passphrase> keyPassphrase_;
    keys::Passphrase passphrase_;
};

// What "Export PKCS#12..." of the Local CA tab runs for the issued
// certificate, its key and the CA's certificate: the dialog, modal, until
// the user closes it.
void openPkcs12Export(QWidget* parent, const QString& certificatePath, const QString& keyPath,
                      const QString& chainPath = QString());
