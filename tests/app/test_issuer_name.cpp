// An issuer whose common name is not UTF-8 (a TeletexString holding the
// ISO 8859-1 byte E9), on the real window: the viewer finds its issuer under
// the same store file as the command line, "<the name as UTF-8>.crt"
// (tests/cli/issuer_name_test.cpp).
#include "Main.h"
#include "support/file_dialog_driver.h"
#include "support/qt_process.h"
#include "test_window.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

class IssuerNameTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString previousDirectory;
    TMainWindow* window = nullptr;

    QString check(const QString& path) {
        openWhenShown(window->OpenDialog1, path);
        QTest::mouseClick(window->ParseBtn, Qt::LeftButton);
        return window->sign_verifu->text();
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        previousDirectory = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        QVERIFY(QDir(dir.path()).mkpath("RootCA"));
        window = open_test_window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    void cleanupTestCase() {
        close_test_window(window);
        QDir::setCurrent(previousDirectory);
    }

    void teletexIssuerIsFoundUnderItsUtf8Name() {
        // The subject comes from the configuration file, byte for byte.
        QFile config(dir.filePath("t61.cnf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[req]\ndistinguished_name=dn\nstring_mask=nombstr\nprompt=no\n[dn]\n"
                     "CN=Caf\xE9 Root\n");
        config.close();
        QVERIFY(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                         dir.filePath("ca.key"), "-out", dir.filePath("ca.pem"), "-config",
                         config.fileName(), "-days", "3"})
                    .ok());
        QVERIFY(openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout",
                         dir.filePath("leaf.key"), "-out", dir.filePath("leaf.csr"), "-subj",
                         "/CN=leaf"})
                    .ok());
        QFile ext(dir.filePath("leaf.ext")); // extensions make it version 3
        QVERIFY(ext.open(QIODevice::WriteOnly));
        ext.write("basicConstraints=CA:FALSE\n");
        ext.close();
        QVERIFY(
            openssl({"x509", "-req", "-in", dir.filePath("leaf.csr"), "-CA", dir.filePath("ca.pem"),
                     "-CAkey", dir.filePath("ca.key"), "-set_serial", "5", "-days", "3", "-extfile",
                     ext.fileName(), "-out", dir.filePath("leaf.pem")})
                .ok());
        QCOMPARE(
            check(dir.filePath("leaf.pem")),
            QString(
                "CA file doesn't exist, has an incorrect name, or the certificate is self signed"));
        QVERIFY(QFile::copy(dir.filePath("ca.pem"),
                            dir.filePath(QString::fromUtf8("RootCA/Caf\xC3\xA9 Root.crt"))));
        QCOMPARE(check(dir.filePath("leaf.pem")), QString("Valid"));
    }
};

QTEST_MAIN(IssuerNameTest)
#include "test_issuer_name.moc"
