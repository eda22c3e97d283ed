// The details beside the viewer's fields, driven as a person would: a file
// dropped on the window (a real drop event with file URLs), a bundle's
// second certificate picked in its list, a value copied from the tree, a
// DER file through the button, a request, the acceptance panel, a
// certificate with a malformed extension, and `certivane FILE`.
#include "Main.h"
#include "inspect/acceptance.h"
#include "support/defective_certs.h"
#include "support/file_dialog_driver.h"
#include "support/qt_process.h"
#include "test_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

class InspectorTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString bundle, der, request, good, noServerAuth, previousDirectory;
    TMainWindow* window = nullptr;

    // Drags the files over the window and drops them, as a file manager does;
    // whether the window took the drag.
    bool drop(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = window->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &dropped);
        return dropped.isAccepted();
    }

    // The tree item with this label, searched depth first.
    QTreeWidgetItem* item(const QString& label) {
        const QList<QTreeWidgetItem*> found =
            window->details_treeu->findItems(label, Qt::MatchExactly | Qt::MatchRecursive, 0);
        return found.value(0);
    }

    QString value(const QString& label) {
        QTreeWidgetItem* i = item(label);
        return i ? i->text(1) : QStringLiteral("<no %1>").arg(label);
    }

    QString make(const QString& name, const QStringList& extra, const QString& key) {
        const QString path = dir.filePath(name);
        const bool made =
            openssl(QStringList{"req", "-x509", "-new", "-key", key, "-days", "90", "-out", path} +
                    extra)
                .ok();
        return made ? path : QString();
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        previousDirectory = QDir::currentPath();
        QVERIFY(QDir(dir.path()).mkpath("RootCA")); // keeps the missing-store box away
        QVERIFY(QDir::setCurrent(dir.path()));
        const QString key = dir.filePath("rsa.key");
        QVERIFY(openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
                         key})
                    .ok());
        QByteArray chain;
        for (const QString name : {"one", "two", "three"}) {
            QStringList extra{"-subj", "/CN=" + name + ".example.test", "-addext",
                              "subjectAltName=DNS:" + name + ".example.test"};
            if (name == "two")
                extra << "-addext"
                      << "keyUsage=critical,digitalSignature,keyEncipherment";
            const QString pem = make(name + ".pem", extra, key);
            QVERIFY(!pem.isEmpty());
            QFile file(pem);
            QVERIFY(file.open(QIODevice::ReadOnly));
            chain += file.readAll();
        }
        bundle = dir.filePath("fullchain.pem");
        QFile out(bundle);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(chain);
        out.close();
        der = dir.filePath("windows.cer");
        QVERIFY(
            openssl({"x509", "-in", dir.filePath("two.pem"), "-outform", "DER", "-out", der}).ok());
        request = dir.filePath("server.csr");
        QVERIFY(openssl({"req", "-new", "-key", key, "-subj", "/CN=req.example.test", "-addext",
                         "subjectAltName=DNS:req.example.test", "-out", request})
                    .ok());
        good = make("good.pem",
                    {"-subj", "/CN=good.example.test", "-addext",
                     "subjectAltName=DNS:good.example.test", "-addext",
                     "basicConstraints=critical,CA:FALSE", "-addext",
                     "keyUsage=critical,digitalSignature,keyEncipherment", "-addext",
                     "extendedKeyUsage=serverAuth"},
                    key);
        QVERIFY(!good.isEmpty());
        noServerAuth = make("no-server-auth.pem",
                            {"-subj", "/CN=plain.example.test", "-addext",
                             "subjectAltName=DNS:plain.example.test", "-addext",
                             "basicConstraints=critical,CA:FALSE", "-addext",
                             "keyUsage=critical,digitalSignature,keyEncipherment"},
                            key);
        QVERIFY(!noServerAuth.isEmpty());
    }

    void cleanupTestCase() { QDir::setCurrent(previousDirectory); }

    void init() {
        window = open_test_window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanup() { close_test_window(window); }

    void droppedBundleShowsItsListAndTheSecondCanBePicked() {
        // Dropped while the generator tab is in front: the viewer comes forward.
        QCOMPARE(window->TabControl2->currentWidget(), window->Generator);
        QVERIFY(drop({QUrl::fromLocalFile(bundle)}));
        QCOMPARE(window->TabControl2->currentWidget(), window->Parser);
        QCOMPARE(window->upload_fileu->text(), bundle);
        QVERIFY(window->bundle_listu->isVisible());
        QCOMPARE(window->bundle_listu->count(), 3);
        QCOMPARE(window->bundle_listu->currentRow(), 0);
        QCOMPARE(window->common_name_parseus->text(), QStringLiteral("one.example.test"));
        QCOMPARE(value("DNS"), QStringLiteral("one.example.test"));
        QVERIFY(!item("Key Usage (critical)"));

        // A click on the second line of the list.
        QListWidget* list = window->bundle_listu;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(1)).center());
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(window->common_name_parseus->text(), QStringLiteral("two.example.test"));
        QCOMPARE(window->version_parseu->text(), QStringLiteral("3"));
        QCOMPARE(value("Key Usage (critical)"),
                 QStringLiteral("Digital Signature, Key Encipherment"));
        QCOMPARE(value("DNS"), QStringLiteral("two.example.test"));

        // The value copied, as the copy action does it.
        window->details_treeu->setCurrentItem(item("Key Usage (critical)"));
        QVERIFY(window->copy_valueBtn->isEnabled());
        QTest::mouseClick(window->copy_valueBtn, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Digital Signature, Key Encipherment"));
    }

    void derThroughTheButtonShowsFieldsAndFingerprints() {
        window->TabControl2->setCurrentWidget(window->Parser);
        openWhenShown(window->OpenDialog1, der);
        QTest::mouseClick(window->ParseBtn, Qt::LeftButton);
        QCOMPARE(window->upload_fileu->text(), der);
        QCOMPARE(window->cert_parse_err->text(), QString());
        QCOMPARE(window->common_name_parseus->text(), QStringLiteral("two.example.test"));
        QVERIFY(!window->bundle_listu->isVisible());
        const ProcessResult fingerprint =
            openssl({"x509", "-inform", "DER", "-in", der, "-noout", "-fingerprint", "-sha256"});
        QVERIFY(fingerprint.ok());
        QCOMPARE(QStringLiteral("sha256 Fingerprint=") + value("SHA-256") + "\n",
                 QString::fromStdString(fingerprint.out));
        // Each copy action copies its own value.
        window->details_treeu->setCurrentItem(item("SHA-1"));
        window->findChild<QAction*>("copyValueAction")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), value("SHA-1"));
    }

    void requestShowsItsSubjectExtensionsAndSignature() {
        QVERIFY(drop({QUrl::fromLocalFile(request)}));
        QCOMPARE(window->cert_parse_err->text(), QString());
        QCOMPARE(window->version_parseu->text(), QString()); // the fields are a certificate's
        QCOMPARE(value("Subject"), QStringLiteral("CN=req.example.test"));
        QCOMPARE(value("Subject Alternative Name"), QStringLiteral("DNS:req.example.test"));
        QCOMPARE(value("Request Signature"), QStringLiteral("Valid"));
        QVERIFY(window->acceptance_verdictu->text().startsWith("A certificate request"));
        QCOMPARE(window->acceptance_listu->topLevelItemCount(), 0);
    }

    void acceptancePanelJudgesEachRule() {
        QVERIFY(drop({QUrl::fromLocalFile(good)}));
        QCOMPARE(window->acceptance_verdictu->text(),
                 QStringLiteral("Clients will accept it as a TLS server certificate"));
        // One row for each of the rules, and every one passes.
        const int rules = static_cast<int>(inspect::acceptance_rules().size());
        QCOMPARE(window->acceptance_listu->topLevelItemCount(), rules);
        for (int i = 0; i < rules; ++i)
            QVERIFY2(window->acceptance_listu->topLevelItem(i)->text(1).startsWith("pass"),
                     qPrintable(window->acceptance_listu->topLevelItem(i)->text(1)));
        // A server certificate without extendedKeyUsage: that rule fails.
        QVERIFY(drop({QUrl::fromLocalFile(noServerAuth)}));
        QVERIFY(window->acceptance_verdictu->text().contains("server_auth"));
        bool failed = false;
        for (int i = 0; i < window->acceptance_listu->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = window->acceptance_listu->topLevelItem(i);
            if (row->data(0, Qt::UserRole).toString() == "server_auth")
                failed = row->text(1).startsWith("fail");
        }
        QVERIFY(failed);
    }

    void malformedExtensionIsARedRowBesideAValidSignature() {
        // The issuer in RootCA of the current folder, as the viewer looks for it.
        write_certificate_pem(dir.filePath("RootCA/Readable Test Root.crt").toStdString(),
                              defective_set().root);
        const QString odd = dir.filePath("odd.pem");
        write_certificate_pem(odd.toStdString(), defective_set().cases[0].der);
        QVERIFY(drop({QUrl::fromLocalFile(odd)}));
        QTreeWidgetItem* row = item("subjectAltName (malformed: dNSName is not IA5String)");
        QVERIFY(row != nullptr);
        QVERIFY(row->text(1).startsWith("30:15:82:13:63:61:66:C3:A9"));
        QCOMPARE(row->foreground(0).color(), QColor(255, 0, 0));
        QVERIFY(item("Key Usage (critical)") != nullptr);
        QVERIFY(item("Key Usage (critical)")->foreground(0).color() != QColor(255, 0, 0));
        QCOMPARE(window->common_name_parseus->text(), QStringLiteral("leaf.readable.test"));
        QCOMPARE(window->sign_verifu->text(), QStringLiteral("Valid"));
        QCOMPARE(window->acceptance_verdictu->text(),
                 QStringLiteral("Clients refuse this certificate: subjectAltName (malformed: "
                                "dNSName is not IA5String)"));
        QCOMPARE(window->acceptance_listu->topLevelItemCount(), 0);
    }

    void onlyLocalFilesAreTaken() {
        QVERIFY(!drop({QUrl("https://example.test/cert.pem")}));
        QCOMPARE(window->upload_fileu->text(), QString());
        // A file that is no certificate gets the viewer's own message.
        QVERIFY(drop({QUrl::fromLocalFile(dir.filePath("rsa.key"))}));
        QCOMPARE(window->cert_parse_err->text(),
                 QStringLiteral("Error : File doesn't exist or has an incorrect format"));
        QCOMPARE(window->details_treeu->topLevelItemCount(), 0);
    }

    void commandLineFileOpensInTheViewer() {
        // `certivane fullchain.pem` from the folder holding it.
        window->openFromCommandLine(QStringLiteral("fullchain.pem"));
        QCOMPARE(window->TabControl2->currentWidget(), window->Parser);
        QCOMPARE(window->upload_fileu->text(), bundle);
        QCOMPARE(window->bundle_listu->count(), 3);
        QCOMPARE(window->common_name_parseus->text(), QStringLiteral("one.example.test"));
    }
};

QTEST_MAIN(InspectorTest)
#include "test_inspector.moc"
