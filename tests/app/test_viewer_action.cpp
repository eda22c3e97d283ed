// "Upload and Parse Cert" on the real window: the open dialog is driven as a
// user would, and the viewer tab is read back.
#include "Main.h"
#include "support/file_dialog_driver.h"
#include "support/qt_process.h"
#include "test_window.h"
#include "viewer_fields.h"

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

// Each case opens a new window on the viewer tab and presses Parse, answering the open dialog. The
// inputs are an RSA certificate with a full subject and two SANs, an EC certificate, a version 1
// certificate and a text file.
class ViewerActionTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString rsaCert, ecCert, v1Cert, notPem;
    QString previousDirectory;
    TMainWindow* window = nullptr;

    // Tries a QLineEdit first, then a QLabel. A missing control gives a non-empty placeholder, so
    // filledFields lists it and the comparisons fail rather than pass on an empty text.
    QString text(const QString& name) {
        if (auto* edit = window->findChild<QLineEdit*>(name))
            return edit->text();
        if (auto* label = window->findChild<QLabel*>(name))
            return label->text();
        return QStringLiteral("<no control %1>").arg(name);
    }

    // The names from kViewerFieldNames whose text is not empty, in that list's order.
    QStringList filledFields() {
        QStringList filled;
        for (const QString& name : kViewerFieldNames)
            if (!text(name).isEmpty())
                filled << name;
        return filled;
    }

    // One click on the button, answering the dialog with a path or, for an
    // empty path, cancelling it.
    void parse(const QString& path) {
        // The answer is set up before the click that opens the dialog.
        openWhenShown(window->OpenDialog1, path);
        QTest::mouseClick(window->ParseBtn, Qt::LeftButton);
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // The signature step looks for the root store in the current
        // directory: an empty one keeps its missing-store box away.
        previousDirectory = QDir::currentPath();
        QVERIFY(QDir(dir.path()).mkpath("RootCA"));
        QVERIFY(QDir::setCurrent(dir.path()));
        const QString key = dir.filePath("rsa.key"), ecKey = dir.filePath("ec.key");
        rsaCert = dir.filePath("rsa.pem");
        ecCert = dir.filePath("ec.crt");
        v1Cert = dir.filePath("v1.pem");
        notPem = dir.filePath("notes.pem");
        QVERIFY(openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
                         key})
                    .ok());
        QVERIFY(openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                         "-out", ecKey})
                    .ok());
        // The SANs on this self-signed RSA certificate are what alt_name_parseu later shows as
        // "a.example; b.example; ".
        QVERIFY(openssl({"req", "-x509", "-new", "-key", key, "-subj",
                         "/C=FR/ST=Ile/L=Paris/O=Org/OU=Unit/CN=Test Server", "-days", "365",
                         "-addext", "subjectAltName=DNS:a.example,DNS:b.example", "-out", rsaCert})
                    .ok());
        // The .crt extension checks that files are not chosen by a .pem name.
        QVERIFY(openssl({"req", "-x509", "-new", "-key", ecKey, "-subj", "/CN=Curve", "-days", "30",
                         "-out", ecCert})
                    .ok());
        const QString csr = dir.filePath("v1.csr");
        QVERIFY(openssl({"req", "-new", "-key", ecKey, "-subj", "/CN=Old", "-out", csr}).ok());
        // "x509 -req" without an extension file gives a version 1 certificate, which the viewer
        // refuses.
        QVERIFY(openssl({"x509", "-req", "-in", csr, "-key", ecKey, "-days", "3", "-out", v1Cert})
                    .ok());
        QFile notes(notPem);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        // Text with no PEM block, so it is reported as being of the wrong format.
        notes.write("just some notes\n");
    }

    void cleanupTestCase() { QDir::setCurrent(previousDirectory); }

    void init() {
        window = open_test_window();
        window->TabControl2->setCurrentWidget(window->Parser);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanup() { close_test_window(window); }

    // Cancelling empties every viewer field and the signature line. It keeps the path box showing
    // the last file and leaves both error labels as they were.
    void cancelEmptiesOnlyTheFields() {
        parse(rsaCert);
        QVERIFY(!filledFields().isEmpty());
        window->cert_parse_err->setText("earlier error");
        window->CA_parse_err->setText("earlier CA error");
        window->sign_verifu->setText("earlier verdict");

        parse(QString());
        QCOMPARE(filledFields(), QStringList());
        QCOMPARE(text("sign_verifu"), QString());
        QCOMPARE(text("upload_fileu"), rsaCert);
        QCOMPARE(text("cert_parse_err"), QStringLiteral("earlier error"));
        QCOMPARE(text("CA_parse_err"), QStringLiteral("earlier CA error"));
    }

    // Rows give the file, the exact parse error expected (empty when it decodes) and whether the
    // fields fill.
    void outcomes_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("filled");
        QTest::newRow("not a certificate")
            << "notes.pem"
            << "Error : File doesn't exist or has an incorrect format" << false;
        QTest::newRow("version 1") << "v1.pem"
                                   << "Error : wrong certificate version (v3 required)" << false;
        QTest::newRow("decoded") << "rsa.pem"
                                 << "" << true;
    }

    void outcomes() {
        QFETCH(QString, file);
        QFETCH(QString, error);
        QFETCH(bool, filled);
        // Parsing the EC certificate first leaves fields on screen, so each row shows that a
        // failure clears them and a success replaces them.
        parse(ecCert); // something on screen from before
        // For the decoded row, "stale" must give way to an empty error.
        window->cert_parse_err->setText("stale");

        parse(dir.filePath(file));
        // The path box shows the chosen file even when it does not parse.
        QCOMPARE(text("upload_fileu"), dir.filePath(file));
        QCOMPARE(text("cert_parse_err"), error);
        // a decoded certificate ends with the signature step: its issuer is
        // not in the (empty) store
        QCOMPARE(text("sign_verifu"),
                 filled ? QStringLiteral("CA file doesn't exist, has an incorrect name, or the "
                                         "certificate is self signed")
                        : QString());
        if (!filled) {
            QCOMPARE(filledFields(), QStringList());
            return;
        }
        // The RSA certificate's values. The exponent 65537 shows as hex 010001. A 2048-bit modulus
        // is 256 bytes, which is 512 hex digits. An RSA key leaves the curve field empty.
        QCOMPARE(text("version_parseu"), QStringLiteral("3"));
        QCOMPARE(text("algorithm_parseu"), QStringLiteral("RSA with SHA256 (PKCS#1)"));
        QCOMPARE(text("common_name_parseu"), QStringLiteral("Test Server"));
        QCOMPARE(text("locality_name_parseus"), QStringLiteral("Paris"));
        QCOMPARE(text("alt_name_parseu"), QStringLiteral("a.example; b.example; "));
        QCOMPARE(text("encryption_alg_parseu"), QStringLiteral("RSA Encryption (PKCS#1)"));
        QCOMPARE(text("bit_size_parse"), QStringLiteral("2048 bits"));
        QCOMPARE(text("public_key_parseu"), QStringLiteral("010001"));
        QCOMPARE(text("modulus_parseu").size(), 512);
        QCOMPARE(window->modulus_parseu->cursorPosition(), 0); // long values show their start
        QCOMPARE(text("ec_curveu"), QString());
    }

    // The EC certificate has no SAN, no modulus and no country. Those fields must be empty after
    // it, even though the RSA run filled them.
    void secondRunKeepsNothingOfTheFirst() {
        parse(rsaCert);
        QCOMPARE(text("alt_name_parseu"), QStringLiteral("a.example; b.example; "));
        parse(ecCert);
        QCOMPARE(text("upload_fileu"), ecCert);
        QCOMPARE(text("common_name_parseus"), QStringLiteral("Curve"));
        QCOMPARE(text("ec_curveu"), QStringLiteral("P-256 (NIST)"));
        QCOMPARE(text("alt_name_parseu"), QString());
        QCOMPARE(text("modulus_parseu"), QString());
        QCOMPARE(text("country_name_parseus"), QString());
    }
};

QTEST_MAIN(ViewerActionTest)
#include "test_viewer_action.moc"
