/*
 * Shows the result of the certificate signature check in the window's signature label, and reports
 * a missing root store in an information box.
 */
#include "SignatureStep.h"

#include <QMessageBox>

#include "Main.h"
#include "QtField.h"
#include "x509/read/signature_check.h"

namespace {

// The notice that the root store is missing: an information box with OK.
class MessageBoxNotice : public StoreNotice {
  public:
    explicit MessageBoxNotice(QWidget* parent) : parent_(parent) {}
    // The box is modal: show returns only after the user closes it.
    void show(std::string_view text) override {
        QMessageBox box(QMessageBox::Information, parent_->windowTitle(),
                        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                        QMessageBox::Ok, parent_);
        box.exec();
    }

  private:
    QWidget* parent_;
};

} // namespace

void signatureStep(TMainWindow& window, CertView cert) {
    // Both labels are cleared first, so nothing from an earlier certificate stays on screen while
    // the check runs.
    window.sign_verifu->setText(QString());
    window.CA_parse_err->setText(QString());
    QtLabelField label(window.sign_verifu);
    MessageBoxNotice notice(&window);
    // The label field and the notice live only on this stack frame, so they are used only during
    // this call.
    signature_parsefb(label, cert, notice);
}
