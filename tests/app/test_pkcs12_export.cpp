// "Export PKCS#12...": the dialog driven as a user would, the key's and the
// bundle's passphrases answered in the passphrase dialog, and the bundle
// judged by openssl.
#include "Pkcs12ExportDialog.h"
#include "support/file_dialog_driver.h"
#include "support/passphrase_dialog_driver.h"
#include "support/qt_process.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class Pkcs12ExportTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // These paths are set once in initTestCase and shared by every test. The files live in `dir`,
    // which is removed with the test object.
    QString key, protectedKey, cert, ca;

    QString path(const QString& name) const { return dir.filePath(name); }

    // stdout and stderr are joined so that the searches and the failure messages see all of
    // openssl's text.
    static QString output(const ProcessResult& run) {
        return QString::fromStdString(run.out + run.err);
    }

    // Waits for the export to end and returns the status line.
    static QString finished(Pkcs12ExportDialog& dialog) {
        // This polls for up to 120 s. QTest::qWait processes events meanwhile, which lets the
        // export deliver its completion. On timeout the placeholder text makes the caller's
        // comparison fail with a readable message.
        QDeadlineTimer deadline(120000);
        while (dialog.busy() && !deadline.hasExpired())
            QTest::qWait(10);
        return dialog.busy() ? QString("<still exporting>")
                             : dialog.findChild<QLabel*>("statusLabel")->text();
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        key = path("leaf.key");
        protectedKey = path("leaf-protected.key");
        cert = path("leaf.crt");
        ca = path("ca.crt");
        const QString caKey = path("ca.key");
        QVERIFY(openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
                         key})
                    .ok());
        QVERIFY(openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
                         caKey})
                    .ok());
        QVERIFY(openssl({"req", "-x509", "-new", "-key", caKey, "-subj", "/CN=Window Test CA",
                         "-out", ca})
                    .ok());
        // The leaf is issued by the CA through req's -CA and -CAkey options, so the chain file
        // given later really holds the leaf's issuer.
        QVERIFY(openssl({"req", "-x509", "-new", "-key", key, "-subj", "/CN=window.test", "-CA", ca,
                         "-CAkey", caKey, "-out", cert})
                    .ok());
        // The encrypted PKCS#8 copy uses "key secret", the passphrase that exportsAProtectedKey
        // types; refusals types a different one on purpose.
        QVERIFY(openssl({"pkcs8", "-topk8", "-in", key, "-out", protectedKey, "-passout",
                         "pass:key secret"})
                    .ok());
    }

    // A protected key: its passphrase is asked once, the bundle's twice;
    // the bundle holds the key, its certificate, the chain and the name.
    void exportsAProtectedKey() {
        Pkcs12ExportDialog dialog(nullptr, cert, protectedKey);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QString bundle = path("leaf.p12");
        // The output path is prefilled from the certificate's path: leaf.crt becomes leaf.p12 in
        // the same folder.
        QCOMPARE(dialog.findChild<QLineEdit*>("outEdit")->text(), bundle);
        QTest::keyClicks(dialog.findChild<QLineEdit*>("chainEdit"), ca);
        QTest::keyClicks(dialog.findChild<QLineEdit*>("nameEdit"), "Window server");
        int asked = 0;
        // The second handler is registered from inside the first, before the first dialog is
        // accepted, so it is ready when the bundle passphrase dialog opens. The key prompt has no
        // repeat box; the bundle prompt does, so its passphrase is typed twice.
        answerPassphraseDialog([&](QDialog* first) {
            ++asked;
            QVERIFY(!first->findChild<QLineEdit*>("repeatEdit")->isVisible());
            answerPassphraseDialog([&](QDialog* second) {
                ++asked;
                QVERIFY(second->findChild<QLineEdit*>("repeatEdit")->isVisible());
                typePassphraseAndAccept(second, "bundle secret");
            });
            typePassphraseAndAccept(first, "key secret");
        });
        QTest::mouseClick(dialog.findChild<QPushButton*>("exportButton"), Qt::LeftButton);
        QCOMPARE(finished(dialog), QString("Bundle written: %1").arg(bundle));
        QCOMPARE(asked, 2);
        // Both the group and the other read bits must be clear on the written bundle.
        QCOMPARE(QFileInfo(bundle).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());

        const ProcessResult info =
            openssl({"pkcs12", "-info", "-nodes", "-in", bundle, "-passin", "pass:bundle secret"});
        QVERIFY2(info.ok(), qPrintable(output(info)));
        QVERIFY2(output(info).contains("friendlyName: Window server"), qPrintable(output(info)));
        QVERIFY2(output(info).contains("subject=CN = Window Test CA"), qPrintable(output(info)));
        QVERIFY2(output(info).contains("MAC: sha256, Iteration 2048"), qPrintable(output(info)));
    }

    // Without a passphrase, by choice; the bundle file chosen in the save
    // dialog.
    void exportsWithoutPassphrase() {
        Pkcs12ExportDialog dialog(nullptr, cert, key);
        // A non-native dialog is required so that openWhenShown can drive its widgets.
        dialog.saveDialog()->setOption(QFileDialog::DontUseNativeDialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QString bundle = path("open.pfx");
        // Confirmed once the dialog shows the typed name (it refills the box
        // with the one it was opened on just after it opens).
        openWhenShown(dialog.saveDialog(), bundle);
        QTest::mouseClick(dialog.findChild<QPushButton*>("chooseOutButton"), Qt::LeftButton);
        QCOMPARE(dialog.findChild<QLineEdit*>("outEdit")->text(), bundle);
        QCheckBox* none = dialog.findChild<QCheckBox*>("noPassphraseBox");
        QTest::mouseClick(none, Qt::LeftButton, {}, QPoint(8, none->height() / 2));
        QVERIFY(none->isChecked());
        QTest::mouseClick(dialog.findChild<QPushButton*>("exportButton"), Qt::LeftButton);
        QCOMPARE(finished(dialog), QString("Bundle written: %1").arg(bundle));
        const ProcessResult info =
            openssl({"pkcs12", "-info", "-nodes", "-in", bundle, "-passin", "pass:"});
        QVERIFY2(info.ok(), qPrintable(output(info)));
        QVERIFY2(output(info).contains("friendlyName: window.test"), qPrintable(output(info)));
    }

    // Refusals: a wrong key passphrase, a key of another certificate, a
    // cancelled passphrase; nothing is written.
    void refusals() {
        // All three cases write to one path, so the final check proves that none of them created
        // it.
        const QString bundle = path("refused.p12");
        {
            // Both prompts are answered, so the export gets as far as decrypting the key and fails
            // there.
            Pkcs12ExportDialog dialog(nullptr, cert, protectedKey);
            dialog.findChild<QLineEdit*>("outEdit")->setText(bundle);
            answerPassphraseDialog([&](QDialog* first) {
                answerPassphraseDialog(
                    [&](QDialog* second) { typePassphraseAndAccept(second, "bundle secret"); });
                typePassphraseAndAccept(first, "not the key's");
            });
            QTest::mouseClick(dialog.findChild<QPushButton*>("exportButton"), Qt::LeftButton);
            QCOMPARE(finished(dialog),
                     protectedKey + ": wrong passphrase, or the protected data is damaged");
        }
        {
            // The CA certificate is paired with the leaf's unprotected key: only the bundle prompt
            // appears, and the mismatch is reported.
            Pkcs12ExportDialog dialog(nullptr, ca, key);
            dialog.findChild<QLineEdit*>("outEdit")->setText(bundle);
            answerPassphraseDialog([&](QDialog* d) { typePassphraseAndAccept(d, "x"); });
            QTest::mouseClick(dialog.findChild<QPushButton*>("exportButton"), Qt::LeftButton);
            QCOMPARE(finished(dialog),
                     key + ": the private key does not belong to the certificate");
        }
        {
            Pkcs12ExportDialog dialog(nullptr, cert, key);
            dialog.findChild<QLineEdit*>("outEdit")->setText(bundle);
            // Rejecting the prompt means no export starts: busy is false right after the click and
            // the status stays empty.
            answerPassphraseDialog([&](QDialog* d) { d->reject(); });
            QTest::mouseClick(dialog.findChild<QPushButton*>("exportButton"), Qt::LeftButton);
            QVERIFY(!dialog.busy());
            QCOMPARE(dialog.findChild<QLabel*>("statusLabel")->text(), QString());
        }
        QVERIFY(!QFileInfo::exists(bundle));
    }
};

QTEST_MAIN(Pkcs12ExportTest)
#include "test_pkcs12_export.moc"
