// The viewer's trust path on the real window: a chain file opened with
// "Upload and Parse Cert" shows its path to the RootCA folder's anchor, each
// certificate with its verdict, and the host box checks a name.
#include "Main.h"
#include "support/qt_process.h"
#include "test_window.h"
#include "trust_path_driver.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

// Each case gets a new window on the viewer tab. The certificates and the RootCA folder are made
// once in initTestCase with the openssl helper. Each case then reads its results through the trust
// path driver.
class TrustPathTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Kept so cleanupTestCase can restore it, because initTestCase moves the process into the
    // temporary folder.
    QString previousDirectory;
    // Set once in initTestCase. chain holds the leaf and then the intermediate, but not the root.
    // leafOnly is the leaf alone. selfSigned names only itself as issuer.
    QString chain, leafOnly, selfSigned;
    // Made in init and deleted in cleanup, so no case sees another case's window.
    TMainWindow* window = nullptr;

    // Writes the extensions to name.ext and makes a P-256 key in name.key. An empty issuer gives a
    // self-signed 30-day name.pem. Otherwise it signs a request with issuer.pem and issuer.key, so
    // that issuer must already exist in the folder. It returns false at the first step that fails.
    bool make(const QString& name, const QString& subject, const QString& issuer,
              const QString& extensions) {
        const QString key = dir.filePath(name + ".key");
        const QString ext = dir.filePath(name + ".ext");
        QFile f(ext);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        // The "[x]" header names the section that "-extensions x" selects, in both the -config and
        // the -extfile form.
        f.write(("[x]\n" + extensions).toUtf8());
        f.close();
        if (!openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
                      key})
                 .ok())
            return false;
        if (issuer.isEmpty())
            return openssl({"req", "-x509", "-new", "-key", key, "-subj", subject, "-days", "30",
                            "-extensions", "x", "-config", ext, "-out",
                            dir.filePath(name + ".pem")})
                .ok();
        // The request holds only the subject; the extensions come from the .ext file when the
        // issuer signs it.
        const QString csr = dir.filePath(name + ".csr");
        return openssl({"req", "-new", "-key", key, "-subj", subject, "-out", csr}).ok() &&
               openssl({"x509", "-req", "-in", csr, "-CA", dir.filePath(issuer + ".pem"), "-CAkey",
                        dir.filePath(issuer + ".key"), "-set_serial", "7", "-days", "20",
                        "-extfile", ext, "-extensions", "x", "-out", dir.filePath(name + ".pem")})
                   .ok();
    }

    // Appends the parts' PEM files in the given order, skipping any it cannot open. It returns the
    // output path even if the write failed, so a broken file only shows up in the checks.
    QString concat(const QString& name, const QStringList& parts) {
        QByteArray all;
        for (const QString& part : parts) {
            QFile f(dir.filePath(part + ".pem"));
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        QFile out(dir.filePath(name));
        if (out.open(QIODevice::WriteOnly))
            out.write(all);
        return out.fileName();
    }

    // Thin wrappers that hand the current window to the shared driver.
    void open(const QString& path) { open_in_viewer(window, path); }
    QString verdict() { return trust_verdict(window); }
    QStringList column(int c) { return trust_column(window, c); }

  private slots:
    // The root is made here rather than by make, because make always gives an EC key.
    void initTestCase() {
        QVERIFY(dir.isValid());
        // The root and the intermediate have RSA keys, so that every
        // signature of the path is one the verifier checks; the leaves' own
        // keys are EC.
        const QString rootKey = dir.filePath("root.key");
        QVERIFY(openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
                         rootKey})
                    .ok());
        QFile ext(dir.filePath("root.ext"));
        QVERIFY(ext.open(QIODevice::WriteOnly));
        ext.write("[x]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign\n"
                  "subjectKeyIdentifier=hash\n");
        ext.close();
        QVERIFY(openssl({"req", "-x509", "-new", "-key", rootKey, "-subj", "/CN=Viewer Root",
                         "-days", "30", "-extensions", "x", "-config", ext.fileName(), "-out",
                         dir.filePath("root.pem")})
                    .ok());
        const QString caKey = dir.filePath("ca.key");
        QVERIFY(openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
                         caKey})
                    .ok());
        const QString caCsr = dir.filePath("ca.csr");
        QFile caExt(dir.filePath("ca.ext"));
        QVERIFY(caExt.open(QIODevice::WriteOnly));
        // Unlike the root, the intermediate carries authorityKeyIdentifier=keyid, tying it to the
        // root's subject key identifier.
        caExt.write("[x]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign\n"
                    "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n");
        caExt.close();
        QVERIFY(
            openssl({"req", "-new", "-key", caKey, "-subj", "/CN=Viewer CA", "-out", caCsr}).ok());
        // The root signs the intermediate with serial 5, valid for 25 days.
        QVERIFY(openssl({"x509", "-req", "-in", caCsr, "-CA", dir.filePath("root.pem"), "-CAkey",
                         rootKey, "-set_serial", "5", "-days", "25", "-extfile", caExt.fileName(),
                         "-extensions", "x", "-out", dir.filePath("ca.pem")})
                    .ok());
        QVERIFY(make("leaf", "/CN=www.viewer.test", "ca",
                     "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                     "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:www.viewer.test\n"));
        // Self-signed but CA:FALSE.
        QVERIFY(make("self", "/CN=self.viewer.test", QString(),
                     "basicConstraints=critical,CA:FALSE\nsubjectAltName=DNS:self.viewer.test\n"));
        // The root is left out of the chain file, so the path can only end at the copy placed in
        // RootCA.
        chain = concat("chain.pem", {"leaf", "ca"});
        leafOnly = dir.filePath("leaf.pem");
        selfSigned = dir.filePath("self.pem");
        // The anchor is found in RootCA, as the signature check's issuer is.
        previousDirectory = QDir::currentPath();
        QVERIFY(QDir(dir.path()).mkpath("RootCA"));
        // The copy is named after the root's common name, "Viewer Root".
        QVERIFY(QFile::copy(dir.filePath("root.pem"), dir.filePath("RootCA/Viewer Root.crt")));
        // This runs last, after RootCA and its file exist.
        QVERIFY(QDir::setCurrent(dir.path()));
    }

    void cleanupTestCase() { QDir::setCurrent(previousDirectory); }

    void init() {
        window = open_test_window();
        window->TabControl2->setCurrentWidget(window->Parser);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanup() { close_test_window(window); }

    // Column 0 lists the subjects from leaf to root and column 1 their verdicts. The anchor row's
    // tool tip starts with "trust anchor", a line break and "SHA-256 ". A trusted verdict is drawn
    // in 50,205,50.
    void aChainFileShowsItsPathToTheAnchor() {
        open(chain);
        QCOMPARE(verdict(), QStringLiteral("Trusted"));
        QCOMPARE(column(0), (QStringList{"CN=www.viewer.test", "CN=Viewer CA", "CN=Viewer Root"}));
        QCOMPARE(column(1), (QStringList{"ok", "ok", "trust anchor"}));
        QVERIFY(
            window->trust_pathu->topLevelItem(2)->toolTip(0).startsWith("trust anchor\nSHA-256 "));
        QCOMPARE(window->trust_verdictu->palette().color(QPalette::WindowText),
                 QColor(50, 205, 50));
    }

    // The button and the Return key both run the host check. A mismatch is written both into the
    // verdict and into the leaf's row. None of this changes the signature field.
    void theHostBoxChecksANameAndKeepsTheFields() {
        open(chain);
        QCOMPARE(verdict(), QStringLiteral("Trusted"));
        const QString signature = window->sign_verifu->text();
        QTest::keyClicks(window->host_nameu, "www.viewer.test");
        QTest::mouseClick(window->check_hostBtn, Qt::LeftButton);
        QCOMPARE(verdict(), QStringLiteral("Trusted for www.viewer.test"));
        window->host_nameu->clear();
        QTest::keyClicks(window->host_nameu, "other.viewer.test");
        // Return in the host box runs the same check as the button.
        QTest::keyClick(window->host_nameu, Qt::Key_Return);
        QCOMPARE(verdict(),
                 QStringLiteral(
                     "Not trusted: name mismatch: other.viewer.test not in [DNS:www.viewer.test]"));
        // value(0) gives an empty string when there is no row, so a missing leaf row fails the
        // comparison instead of crashing.
        QCOMPARE(column(1).value(0),
                 QStringLiteral("name mismatch: other.viewer.test not in [DNS:www.viewer.test]"));
        QCOMPARE(window->trust_verdictu->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(window->sign_verifu->text(), signature);
        window->host_nameu->clear();
        QTest::keyClicks(window->host_nameu, "not a host");
        QTest::mouseClick(window->check_hostBtn, Qt::LeftButton);
        // A host that does not parse is reported in the verdict label, and the path tree is
        // emptied.
        QCOMPARE(window->trust_verdictu->text(),
                 QStringLiteral("Host name: 'not a host' is not a host name or IP address"));
        QCOMPARE(window->trust_pathu->topLevelItemCount(), 0);
    }

    // Without the intermediate, the path stops at the leaf, with one row naming the missing
    // issuer. The self-signed case checks only the prefix of its verdict.
    void withoutItsIntermediateTheReasonIsSaid() {
        open(leafOnly);
        QCOMPARE(verdict(), QStringLiteral("Not trusted: issuer not found: CN=Viewer CA"));
        QCOMPARE(column(1), (QStringList{"issuer not found"}));
        open(selfSigned);
        QVERIFY(verdict().startsWith("Not trusted: issuer not found: CN=self.viewer.test"));
    }

    // After open(QString()), the tree and the verdict are empty. The certificate is still loaded,
    // though: a host check with an empty box computes "Trusted" for the chain again.
    void aNewFileReplacesThePathAndCancelClearsIt() {
        open(chain);
        QCOMPARE(verdict(), QStringLiteral("Trusted"));
        open(QString());
        QCOMPARE(window->trust_pathu->topLevelItemCount(), 0);
        QCOMPARE(window->trust_verdictu->text(), QString());
        QTest::mouseClick(window->check_hostBtn, Qt::LeftButton);
        QCOMPARE(verdict(), QStringLiteral("Trusted"));
    }
};

QTEST_MAIN(TrustPathTest)
#include "test_trust_path.moc"
