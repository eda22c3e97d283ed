#pragma once
// What the two generator threads share: the window that started them, the
// one blocking call that reads its inputs, the blocking calls that report
// back, and the way a closing window stops them.

#include <atomic>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

#include <QThread>

#include "jobs/generate.h"
#include "keys/passphrase.h"

class QLineEdit;
class TMainWindow;

// Held by the window and by every job it started. `window` is read and
// written on the user-interface thread only; the window clears it and raises
// `cancel` when it goes away, so a job never reaches a destroyed window.
struct JobLink {
    TMainWindow* window = nullptr;
    std::atomic<bool> cancel{false};
};

// The refused and running states of the status line. Returns false (and
// shows the refusal) when a combo box has no selection or one of the
// `required` edits is empty. When the key is to be encrypted, asks for its
// passphrase (twice) into *keyPassphrase; false, with nothing changed, when
// the user cancels. Otherwise disables the generator inputs and shows the
// waiting text.
bool beginGeneratorJob(TMainWindow& window, std::initializer_list<const QLineEdit*> required,
                       std::optional<keys::Passphrase>* keyPassphrase);

// At the program's end, once the window is gone: gives the jobs still
// running up to `milliseconds` to stop (a job stops at its next file, and a
// file being written is finished first). True when none is left; a job still
// drawing its key has written nothing yet.
bool letGeneratorJobsStop(int milliseconds);

class GeneratorJob : public QThread {
    Q_OBJECT

  public:
    // Jobs created and not yet at the end of their run routine.
    static int running();
    // Jobs so far that have read their inputs: from then on a job works on
    // its own copies, drawing its key.
    static int inputsTaken();

  protected:
    // Binds the job to the window `MainWindow` points at (user-interface
    // thread). The derived constructor starts the thread, once the whole
    // object exists.
    GeneratorJob();
    ~GeneratorJob() override;

    void launch(bool createSuspended);
    // Before launch: the key file is encrypted under the passphrase, which
    // the job holds (wiped) until it ends.
    void setKeyPassphrase(std::optional<keys::Passphrase> passphrase) {
        keyPassphrase_ = std::move(passphrase);
    }
    virtual void Execute() = 0;

    // Runs `step(window)` on the user-interface thread and waits for it. Once
    // the window is gone the step is skipped.
    template <typename Step> void synchronize(Step step) {
        const std::shared_ptr<JobLink> link = link_;
        QMetaObject::invokeMethod(
            this,
            [&link, &step] {
                if (link->window)
                    step(*link->window);
            },
            Qt::BlockingQueuedConnection);
    }

    // Reads the inputs in one blocking call. Alternative names and the CA box
    // are read for a certificate only. False when the window is gone.
    bool takeInputs(bool certificate, generate_params& params);

    // True once the window that started the job has gone away.
    bool windowClosed() const { return link_->cancel.load(); }

    std::shared_ptr<JobLink> link_;

  private:
    void run() final;
    bool counted_ = false;
    std::optional<keys::Passphrase> keyPassphrase_;
};
