#pragma once
// The passphrase dialog (PassphraseDialog.ui): one field to open something
// protected, two for a new passphrase, which must agree. OK is enabled only
// for a passphrase the core takes; the reason shows in red otherwise.

#include <QDialog>

#include "keys/passphrase.h"

namespace Ui {
class PassphraseDialog;
}

enum class PassphraseKind {
    existing, // opens a protected file: asked once, may be empty
    fresh,    // protects a new file: asked twice, never empty
};

class PassphraseDialog : public QDialog {
    Q_OBJECT

  public:
    PassphraseDialog(QWidget* parent, const QString& prompt, PassphraseKind kind);
    ~PassphraseDialog() override;

    // The accepted passphrase; the fields are cleared as it is taken.
    keys::Passphrase take();

  private slots:
    void check();

  private:
    Ui::PassphraseDialog* ui;
    PassphraseKind kind_;
};

// Asks on a modal dialog; false when the user cancels.
bool askPassphrase(QWidget* parent, const QString& prompt, PassphraseKind kind,
                   keys::Passphrase* out);
