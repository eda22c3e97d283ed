/*
 * Collects a passphrase in a modal dialog, with a second field that must match when the passphrase
 * is for a new file. Every edit of either field reruns check. check turns the typed text into a
 * passphrase, asks the core whether it is acceptable, and enables OK only when the core accepts it
 * and, for a fresh passphrase, both fields agree. askPassphrase runs the dialog and, only on
 * acceptance, uses take to copy the passphrase out and clear both fields; the destructor clears
 * them again before the form is deleted.
 */
#include "PassphraseDialog.h"

#include <QByteArray>
#include <QPushButton>

#include "base/result_text.h"
#include "base/wipe.h"
#include "keys/result_codes.h"
#include "ui_PassphraseDialog.h"

namespace {

// The UTF-8 bytes of the edit's text in a passphrase; the copy Qt made is
// wiped. (The edit's own buffer is Qt's; it is cleared when taken.)
keys::Passphrase passphraseOf(const QLineEdit* edit) {
    QByteArray bytes = edit->text().toUtf8();
    keys::Passphrase passphrase(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // Wiped only after the passphrase has been built from it, so the returned passphrase is left
    // as the holder of these bytes.
    wipe(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return passphrase;
}

} // namespace

PassphraseDialog::PassphraseDialog(QWidget* parent, const QString& prompt, PassphraseKind kind)
    : QDialog(parent), ui(new Ui::PassphraseDialog), kind_(kind) {
    ui->setupUi(this);
    ui->promptLabel->setText(prompt);
    const bool fresh = kind == PassphraseKind::fresh;
    ui->repeatLabel->setVisible(fresh);
    ui->repeatEdit->setVisible(fresh);
    setWindowTitle(fresh ? tr("New passphrase") : tr("Passphrase"));
    connect(ui->passphraseEdit, &QLineEdit::textChanged, this, &PassphraseDialog::check);
    connect(ui->repeatEdit, &QLineEdit::textChanged, this, &PassphraseDialog::check);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Run once before any typing, so the OK button and the problem label already match the empty
    // fields.
    check();
}

PassphraseDialog::~PassphraseDialog() {
    ui->passphraseEdit->clear();
    ui->repeatEdit->clear();
    delete ui;
}

void PassphraseDialog::check() {
    const bool fresh = kind_ == PassphraseKind::fresh;
    const keys::Passphrase typed = passphraseOf(ui->passphraseEdit);
    // The second argument is true only for an existing passphrase, which may be empty.
    const std::int32_t rc = keys::check_passphrase(typed, !fresh);
    // For an existing passphrase there is no repetition, so agree is always true and only rc
    // decides.
    const bool agree = !fresh || typed.same_as(passphraseOf(ui->repeatEdit));
    QString problem;
    // Nothing typed yet, or the repetition not yet begun, is no fault to
    // point at.
    if (rc != 0 && rc != kPassphraseEmpty)
        problem = QString::fromUtf8(result_text(rc).data(),
                                    static_cast<qsizetype>(result_text(rc).size()));
    else if (rc == 0 && !agree && !ui->repeatEdit->text().isEmpty())
        problem = tr("The two passphrases differ");
    ui->problemLabel->setText(problem);
    // OK needs both an accepted passphrase and agreement; a fresh passphrase that differs from its
    // repetition keeps OK disabled, even while the repetition is still empty and no problem is
    // shown.
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(rc == 0 && agree);
}

keys::Passphrase PassphraseDialog::take() {
    keys::Passphrase passphrase = passphraseOf(ui->passphraseEdit);
    ui->passphraseEdit->clear();
    ui->repeatEdit->clear();
    return passphrase;
}

bool askPassphrase(QWidget* parent, const QString& prompt, PassphraseKind kind,
                   keys::Passphrase* out) {
    PassphraseDialog dialog(parent, prompt, kind);
    // On cancel, *out is left as the caller gave it.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *out = dialog.take();
    return true;
}
