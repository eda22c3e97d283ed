#include "GeneratorJob.h"

#include <cstdlib>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include "Main.h"
#include "PassphraseDialog.h"
#include "StatusLine.h"

namespace {

std::atomic<int> jobsRunning{0};
std::atomic<int> jobsWithInputs{0};

// The core takes 8-bit text; here that is the locale's encoding (UTF-8).
std::string eightBit(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

std::string pathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

bool beginGeneratorJob(TMainWindow& window, std::initializer_list<const QLineEdit*> required,
                       std::optional<keys::Passphrase>* keyPassphrase) {
    // An ECDSA key takes no length.
    const int scheme = window.sign_algu->currentIndex();
    bool complete = scheme >= 0 && (x509::is_ecdsa(static_cast<x509::SignScheme>(scheme)) ||
                                    window.RSA_key_length->currentIndex() >= 0);
    for (const QLineEdit* edit : required)
        complete = complete && !edit->text().isEmpty();
    if (!complete) {
        showRefused(window);
        return false;
    }
    keyPassphrase->reset();
    if (window.encrypt_keyu->isChecked()) {
        keys::Passphrase passphrase;
        if (!askPassphrase(
                &window,
                QObject::tr("The key file will be encrypted (PKCS#8, AES-256) under this "
                            "passphrase. Without it the key cannot be used again."),
                PassphraseKind::fresh, &passphrase))
            return false;
        *keyPassphrase = std::move(passphrase);
    }
    window.enableButtons(0);
    showRunning(window);
    return true;
}

bool letGeneratorJobsStop(int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    // Events still run meanwhile: a job's last calls to the (gone) window
    // must be answered, and its thread object freed.
    while (GeneratorJob::running() > 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return GeneratorJob::running() == 0;
}

int GeneratorJob::running() {
    return jobsRunning.load();
}

int GeneratorJob::inputsTaken() {
    return jobsWithInputs.load();
}

GeneratorJob::GeneratorJob()
    : link_(MainWindow ? MainWindow->jobLink() : std::make_shared<JobLink>()) {
    // Nothing waits for a job: it frees itself once its run routine is over.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

GeneratorJob::~GeneratorJob() = default;

void GeneratorJob::launch(bool createSuspended) {
    if (createSuspended)
        return;
    // Counted from here, so that the program's end sees a job it has just
    // started even before the thread runs.
    jobsRunning.fetch_add(1);
    counted_ = true;
    start();
}

void GeneratorJob::run() {
    if (!counted_)
        jobsRunning.fetch_add(1);
    Execute();
    jobsRunning.fetch_sub(1);
}

bool GeneratorJob::takeInputs(bool certificate, generate_params& params) {
    bool taken = false;
    synchronize([&](TMainWindow& w) {
        // The leading number of the item text, as "2048" or "4096".
        params.key_bits = std::atoi(w.RSA_key_length->currentText().toLatin1().constData());
        // The items are in the order of the scheme's values; an ECDSA item
        // chooses an EC key, which has no length of its own.
        params.sign_scheme = static_cast<x509::SignScheme>(w.sign_algu->currentIndex());
        if (x509::is_ecdsa(params.sign_scheme))
            params.key_bits = 0;
        params.key_path = pathBytes(w.save_keyu->text());
        params.output_path = pathBytes(w.save_certu->text());
        params.subject = {eightBit(w.country_nameu->text()),  eightBit(w.state_nameu->text()),
                          eightBit(w.locality_nameu->text()), eightBit(w.org_nameu->text()),
                          eightBit(w.org_unit_nameu->text()), eightBit(w.common_nameu->text())};
        if (certificate) {
            for (const QLineEdit* edit : {w.alt_nameu1, w.alt_nameu2, w.alt_nameu3, w.alt_nameu4,
                                          w.alt_nameu5, w.alt_nameu6})
                if (!edit->text().isEmpty())
                    params.alt_names.push_back(eightBit(edit->text()));
            params.is_ca = w.ca_box->isChecked();
        }
        taken = true;
    });
    params.cancel = &link_->cancel;
    params.key_passphrase = keyPassphrase_ ? &*keyPassphrase_ : nullptr;
    if (taken)
        jobsWithInputs.fetch_add(1);
    return taken;
}
