// The ECDSA items of the window's signature lists, driven as a person
// would: picking one disables the key length list, and P-384 shows its hash,
// SHA-384, in the hash list; the generator then makes an EC key and its
// certificate; the Local CA tab makes an EC CA and an EC leaf, which the
// viewer shows as "Valid" with the CA in RootCA. The files are judged by
// openssl.
#include "LocalCaJob.h"
#include "Main.h"
#include "support/file_dialog_driver.h"
#include "support/qt_process.h"
#include "test_window.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

#include "ca/issuance.h"
#include "ca/show.h"

namespace {

constexpr int kJobTimeout = 900000;

QString opensslText(const QStringList& arguments) {
    const ProcessResult run = openssl(arguments);
    return QString::fromStdString(run.out + run.err).trimmed() +
           (run.ok() ? QString() : QStringLiteral("\n(failed)"));
}

void pick(QComboBox* combo, int index) {
    // One Up key per item back to the first, then one Down key per item on.
    combo->setFocus();
    for (int i = 0; i < combo->count(); ++i)
        QTest::keyClick(combo, Qt::Key_Up);
    for (int i = combo->currentIndex(); i < index; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentIndex(), index);
}

void selectTab(QTabWidget* tabs, QWidget* page) {
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tabs->indexOf(page)).center());
    QCOMPARE(tabs->currentWidget(), page);
}

bool ownerOnly(const QString& file) {
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 && (st.st_mode & 0777) == 0600;
}

} // namespace

class EcdsaChoiceTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString previousDirectory;
    TMainWindow* window = nullptr;

    QString path(const QString& name) const { return dir.filePath(name); }

    // The Local CA tab, once the store check its opening starts is over.
    void selectLocalCa() {
        selectTab(window->TabControl2, window->LocalCA);
        QTRY_VERIFY_WITH_TIMEOUT(GeneratorJob::running() == 0, kJobTimeout);
        QTRY_VERIFY(window->ca_schemeu->isEnabled());
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        previousDirectory = QDir::currentPath();
        QVERIFY(QDir(dir.path()).mkpath("RootCA"));
        QVERIFY(QDir::setCurrent(dir.path()));
        qputenv("CERTIVANE_CA_DIR", QFile::encodeName(path("ca")));
        // The Local CA tab reads the trust stores' state: every one of them
        // in the temporary folder.
        QVERIFY(QDir().mkpath(path("home")) && QDir().mkpath(path("anchors")));
        qputenv("HOME", QFile::encodeName(path("home")));
        qputenv("CERTIVANE_SYSTEM_ANCHORS", QFile::encodeName(path("anchors")));
        qputenv("CERTIVANE_SYSTEM_UPDATE", "/bin/false");
        qputenv("CERTIVANE_SYSTEM_BUNDLE", QFile::encodeName(path("bundle.crt")));
        qputenv("CERTIVANE_JAVA_CACERTS", QFile::encodeName(path("cacerts")));
    }

    void cleanupTestCase() { QDir::setCurrent(previousDirectory); }

    void init() {
        window = open_test_window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanup() {
        close_test_window(window);
        QTRY_VERIFY_WITH_TIMEOUT(GeneratorJob::running() == 0, kJobTimeout);
    }

    // Both lists offer the two curves after the RSA schemes, and an ECDSA
    // item takes the key length list out of use until an RSA one is back.
    void ecdsaItemsDisableTheKeyLength() {
        const struct {
            QComboBox* scheme;
            QComboBox* length;
        } lists[] = {{window->sign_algu, window->RSA_key_length},
                     {window->ca_schemeu, window->ca_key_lengthu}};
        selectTab(window->TabControl2, window->Generator);
        for (const auto& list : lists) {
            if (list.scheme == window->ca_schemeu)
                selectLocalCa();
            QCOMPARE(list.scheme->count(), 4);
            QCOMPARE(list.scheme->itemText(2), QString("ECDSA P-256"));
            QCOMPARE(list.scheme->itemText(3), QString("ECDSA P-384"));
            for (int item : {2, 0, 3, 1}) {
                pick(list.scheme, item);
                QCOMPARE(list.length->isEnabled(), item < 2);
            }
        }
    }

    // The hash list is not for choosing: it shows the hash of the chosen
    // scheme, SHA-384 for P-384 only.
    void hashListShowsTheSchemesHash() {
        selectTab(window->TabControl2, window->Generator);
        QComboBox* hash = window->ComboBox1;
        QCOMPARE(hash->currentText(), QString("SHA 256"));
        const struct {
            int scheme;
            const char* shown;
        } cases[] = {
            {3, "SHA 384"}, {2, "SHA 256"}, {3, "SHA 384"}, {1, "SHA 256"}, {0, "SHA 256"}};
        for (const auto& c : cases) {
            pick(window->sign_algu, c.scheme);
            QCOMPARE(hash->currentText(), QString(c.shown));
            QCOMPARE(hash->count(), 1);
            QVERIFY(!hash->isEnabled());
        }
    }

    // "Generate Certificate" with ECDSA P-384 and no key length chosen.
    void generatorMakesAnEcKeyAndCertificate() {
        TMainWindow& w = *window;
        selectTab(w.TabControl2, w.Generator);
        selectTab(w.TabControl1, w.Information1);
        const QString key = path("ec.key"), cert = path("ec.crt");
        acceptWhenShown(w.SaveDialog1, key);
        QTest::mouseClick(w.browse1, Qt::LeftButton);
        acceptWhenShown(w.SaveDialog1, cert);
        QTest::mouseClick(w.browse2, Qt::LeftButton);
        pick(w.sign_algu, 3);
        QCOMPARE(w.RSA_key_length->currentIndex(), -1);
        QVERIFY(!w.RSA_key_length->isEnabled());
        QTest::keyClicks(w.common_nameu, "ec-window.test");
        QTest::mouseClick(w.self_signed_cert, Qt::LeftButton);
        QVERIFY(w.FieldNotCompleted->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(GeneratorJob::running() == 0, kJobTimeout);
        QTRY_VERIFY(w.WaitingFor->isHidden());
        QVERIFY2(!w.Success->isHidden(), qPrintable(w.cert_gen_error->text()));
        // Every input back in use but the key length, still not for ECDSA.
        QVERIFY(w.sign_algu->isEnabled() && w.common_nameu->isEnabled());
        QVERIFY(!w.RSA_key_length->isEnabled());

        QVERIFY(ownerOnly(key));
        const QString checked = opensslText({"ec", "-check", "-noout", "-in", key});
        QVERIFY2(checked.contains("EC Key valid."), qPrintable(checked));
        const QString text = opensslText({"x509", "-in", cert, "-noout", "-text"});
        QVERIFY2(text.contains("ASN1 OID: secp384r1") &&
                     text.contains("Signature Algorithm: ecdsa-with-SHA384"),
                 qPrintable(text));
        const QString verified =
            opensslText({"verify", "-x509_strict", "-CAfile", cert, "-partial_chain", cert});
        QVERIFY2(verified.endsWith(": OK"), qPrintable(verified));
    }

    // The Local CA tab: an EC CA, an EC leaf; the viewer checks the leaf
    // against the CA in RootCA.
    void localCaIssuesAnEcLeafTheViewerShowsValid() {
        TMainWindow& w = *window;
        selectLocalCa();
        pick(w.ca_schemeu, 2);
        QTest::mouseClick(w.ca_create, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(GeneratorJob::running() == 0, kJobTimeout);
        QTRY_VERIFY(w.ca_waiting->isHidden());
        QVERIFY2(!w.ca_success->isHidden(), qPrintable(w.ca_error->text()));
        const ca_status status = ca_show(QFile::encodeName(path("ca")).toStdString());
        QCOMPARE(QString::fromStdString(status.key_text), QString("EC P-256, ECDSA with SHA256"));
        QVERIFY(!w.ca_key_lengthu->isEnabled());

        w.ca_namesu->setFocus();
        QTest::keyClicks(w.ca_namesu, "leaf.test");
        const QString key = path("leaf.key"), cert = path("leaf.crt");
        acceptWhenShown(w.SaveDialog1, key);
        QTest::mouseClick(w.ca_browse_key, Qt::LeftButton);
        acceptWhenShown(w.SaveDialog1, cert);
        QTest::mouseClick(w.ca_browse_cert, Qt::LeftButton);
        QTest::mouseClick(w.ca_issue, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(GeneratorJob::running() == 0, kJobTimeout);
        QTRY_VERIFY(w.ca_waiting->isHidden());
        QVERIFY2(!w.ca_success->isHidden(), qPrintable(w.ca_error->text()));
        const QString caCert = path("ca/ca.crt");
        const QString leafText = opensslText({"x509", "-in", cert, "-noout", "-text"});
        QVERIFY2(leafText.contains("ASN1 OID: prime256v1") &&
                     leafText.contains("Signature Algorithm: ecdsa-with-SHA256"),
                 qPrintable(leafText));
        const QString verified = opensslText({"verify", "-x509_strict", "-CAfile", caCert, cert});
        QVERIFY2(verified.endsWith(": OK"), qPrintable(verified));

        // The viewer finds the issuer in RootCA by its common name.
        const QString cn =
            QString::fromStdString(status.subject).section("CN=", 1).section(',', 0, 0);
        QVERIFY(QFile::copy(caCert, path("RootCA/" + cn + ".crt")));
        selectTab(w.TabControl2, w.Parser);
        openWhenShown(w.OpenDialog1, cert);
        QTest::mouseClick(w.ParseBtn, Qt::LeftButton);
        QCOMPARE(w.algorithm_parseu->text(), QString("ECDSA with SHA256"));
        QCOMPARE(w.sign_verifu->text(), QString("Valid"));
    }
};

QTEST_MAIN(EcdsaChoiceTest)
#include "test_ecdsa_choice.moc"
