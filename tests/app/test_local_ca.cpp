// The Local CA tab on the real window, driven as a person would: choose the
// folder, create the CA, type the names, choose the files in the save
// dialogs, issue; pick a request in the open dialog and sign it; export what
// was issued as a PKCS#12 bundle. The files are then judged by openssl. The CA's folder is a
// temporary one (the default folder comes from CERTIVANE_CA_DIR, set before the window exists),
// never the user's; so are the trust stores the tab reads when it opens.
#include "LocalCaJob.h"
#include "Main.h"
#include "Pkcs12ExportDialog.h"
#include "support/file_dialog_driver.h"
#include "support/qt_process.h"
#include "test_window.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Key generation takes seconds to minutes on a busy machine.
constexpr int kJobTimeout = 900000;

const char* const kBlue = "#0000ff";
const char* const kRed = "#ff0000";

QString colour(const QLabel* label) {
    return label->palette().color(QPalette::WindowText).name();
}

// Exit status and both channels of an oracle run.
struct Run {
    int exitCode = -1;
    QString out;
};

Run opensslText(const QStringList& arguments) {
    const ProcessResult run = openssl(arguments);
    return {run.status, QString::fromStdString(run.out + run.err).trimmed()};
}

// Once the export dialog is up (it runs its own event loop), `answer` drives
// it; a dialog that never comes leaves the timer to give up.
void answerExportDialog(std::function<void(Pkcs12ExportDialog*)> answer) {
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<Pkcs12ExportDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            if (++*tries < 2000)
                return;
        }
        poll->stop();
        poll->deleteLater();
        if (dialog != nullptr)
            answer(dialog);
    });
    poll->start(5);
}

} // namespace

class LocalCaTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    TMainWindow* window = nullptr;

    QString path(const QString& name) const { return dir.filePath(name); }
    QString caFolder() const { return path("ca"); }

    void selectLocalCa() {
        QTabBar* bar = window->TabControl2->tabBar();
        const int index = window->TabControl2->indexOf(window->LocalCA);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        QCOMPARE(window->TabControl2->currentWidget(), window->LocalCA);
        // Opening the tab reads the trust stores: the tab is the user's
        // again once that is done.
        QVERIFY(QTest::qWaitFor([] { return GeneratorJob::running() == 0; }, kJobTimeout));
        QVERIFY(QTest::qWaitFor([this] { return window->ca_waiting->isHidden(); }));
    }

    QStringList disabledInputs() const {
        QStringList names;
        for (const QWidget* input : window->caInputs())
            if (!input->isEnabled())
                names << input->objectName();
        return names;
    }

    // Right after a click that starts a job: the running line in blue and
    // every input of the tab disabled.
    void verifyRunning() {
        QVERIFY(!window->ca_waiting->isHidden());
        QCOMPARE(colour(window->ca_waiting), QString(kBlue));
        QVERIFY(window->ca_success->isHidden());
        QVERIFY(window->ca_error->isHidden());
        QCOMPARE(disabledInputs().size(), 21);
    }

    // The job's end: one label holds the outcome, whole, in its colour.
    QString verifyEnded(bool error) {
        if (!QTest::qWaitFor([] { return GeneratorJob::running() == 0; }, kJobTimeout) ||
            !QTest::qWaitFor([this] { return window->ca_waiting->isHidden(); }))
            return "still running";
        QLabel* shown = error ? window->ca_error : window->ca_success;
        QLabel* other = error ? window->ca_success : window->ca_error;
        if (shown->isHidden())
            return "not shown; the other says: " + other->text();
        if (!other->isHidden())
            return "both shown";
        if (colour(shown) != (error ? kRed : kBlue))
            return "colour " + colour(shown);
        // The text is not cut: the label's height holds all its lines.
        if (shown->heightForWidth(shown->width()) > shown->height())
            return "cut: " + shown->text();
        return shown->text();
    }

    static void choose(QPushButton* browse, QFileDialog* dialog, const QString& file) {
        acceptWhenShown(dialog, file);
        QTest::mouseClick(browse, Qt::LeftButton);
    }

    void typeNames(const QString& text) {
        window->ca_namesu->clear();
        window->ca_namesu->setFocus();
        const QStringList lines = text.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(window->ca_namesu, Qt::Key_Return);
            QTest::keyClicks(window->ca_namesu, lines[i]);
        }
    }

    void createCa() {
        QTest::mouseClick(window->ca_create, Qt::LeftButton);
        verifyRunning();
        const QString said = verifyEnded(false);
        QVERIFY2(said.startsWith("Local CA created: " + caFolder() + "/ca.crt"), qPrintable(said));
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        qputenv("CERTIVANE_CA_DIR", QFile::encodeName(caFolder()));
        // Every trust store in the temporary folder.
        QVERIFY(QDir().mkpath(path("home")) && QDir().mkpath(path("anchors")));
        qputenv("HOME", QFile::encodeName(path("home")));
        qputenv("CERTIVANE_SYSTEM_ANCHORS", QFile::encodeName(path("anchors")));
        qputenv("CERTIVANE_SYSTEM_UPDATE", "/bin/false");
        qputenv("CERTIVANE_SYSTEM_BUNDLE", QFile::encodeName(path("bundle.crt")));
        qputenv("CERTIVANE_JAVA_CACERTS", QFile::encodeName(path("cacerts")));
    }

    void init() {
        window = open_test_window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        selectLocalCa();
    }

    void cleanup() {
        close_test_window(window);
        QTRY_VERIFY_WITH_TIMEOUT(GeneratorJob::running() == 0, kJobTimeout);
    }

    // The whole flow: create the CA (once), issue a server and client
    // certificate, sign an openssl request.
    void createIssueAndSign() {
        TMainWindow& w = *window;
        QCOMPARE(w.ca_folderu->text(), caFolder());
        QCOMPARE(w.ca_subjectu->text(), QString());
        QVERIFY(w.ca_create->isEnabled());
        QVERIFY2(w.ca_state->text().startsWith("No CA in this folder"),
                 qPrintable(w.ca_state->text()));

        // The schemes' items as the generator names them; PSS for this CA.
        w.ca_schemeu->setFocus();
        QTest::keyClick(w.ca_schemeu, Qt::Key_Down);
        QCOMPARE(w.ca_schemeu->currentText(), QString("RSASA PSS"));
        createCa();
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(caFolder()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
        QCOMPARE(::stat(QFile::encodeName(caFolder() + "/ca.key").constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        // What the tab shows is what openssl reads.
        QVERIFY(w.ca_subjectu->text().startsWith("CN=Certivane local CA "));
        const Run fingerprint = opensslText(
            {"x509", "-in", caFolder() + "/ca.crt", "-noout", "-fingerprint", "-sha256"});
        QCOMPARE("sha256 Fingerprint=" + w.ca_fingerprintu->text(), fingerprint.out);
        QVERIFY(!w.ca_create->isEnabled()); // a CA is never replaced
        QVERIFY(w.ca_issue->isEnabled());

        // A server and client certificate for two names, 30 days.
        typeNames("app.test\n\n  10.0.0.8 \n");
        w.ca_validityu->clear();
        QTest::keyClicks(w.ca_validityu, "30");
        QTest::mouseClick(w.ca_client_box, Qt::LeftButton, {},
                          QPoint(8, w.ca_client_box->height() / 2));
        QVERIFY(w.ca_client_box->isChecked());
        choose(w.ca_browse_key, w.SaveDialog1, path("app.key"));
        choose(w.ca_browse_cert, w.SaveDialog1, path("app.crt"));
        QCOMPARE(w.ca_key_fileu->text(), path("app.key"));
        QCOMPARE(w.ca_cert_fileu->text(), path("app.crt"));
        QTest::mouseClick(w.ca_issue, Qt::LeftButton);
        verifyRunning();
        QString said = verifyEnded(false);
        QVERIFY2(said.startsWith("Certificate issued: " + path("app.crt") + " with its key " +
                                 path("app.key") + ", valid until "),
                 qPrintable(said));
        const QString ca = caFolder() + "/ca.crt";
        for (const QStringList& checks :
             {QStringList{"-purpose", "sslserver", "-verify_hostname", "app.test"},
              QStringList{"-purpose", "sslclient", "-verify_ip", "10.0.0.8"}}) {
            const Run v = opensslText(QStringList{"verify", "-x509_strict", "-CAfile", ca} +
                                      checks + QStringList{path("app.crt")});
            QVERIFY2(v.exitCode == 0, qPrintable(v.out));
        }
        const Run text = opensslText({"x509", "-in", path("app.crt"), "-noout", "-text"});
        QVERIFY2(text.out.contains("rsassaPss"), qPrintable(text.out));
        QCOMPARE(::stat(QFile::encodeName(path("app.key")).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);

        // A request made by openssl, picked in the open dialog.
        QVERIFY(openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", path("web.key"),
                         "-subj", "/O=Web/CN=web.test", "-addext",
                         "subjectAltName=DNS:web.test,DNS:www.web.test", "-out", path("web.csr")})
                    .ok());
        choose(w.ca_browse_cert, w.SaveDialog1, path("web.crt"));
        openWhenShown(w.OpenDialog2, path("web.csr"));
        QTest::mouseClick(w.ca_sign_request, Qt::LeftButton);
        verifyRunning();
        said = verifyEnded(false);
        QVERIFY2(said.startsWith("Request signed: " + path("web.crt")), qPrintable(said));
        const Run signedCert =
            opensslText({"verify", "-x509_strict", "-purpose", "sslserver", "-verify_hostname",
                         "www.web.test", "-CAfile", ca, path("web.crt")});
        QVERIFY2(signedCert.exitCode == 0, qPrintable(signedCert.out));
        QCOMPARE(opensslText({"x509", "-in", path("web.crt"), "-noout", "-subject"}).out,
                 QString("subject=O = Web, CN = web.test"));
        QCOMPARE(disabledInputs(), QStringList{"ca_create"});
    }

    // Refusals: missing inputs before any job, and what the core refuses
    // shown whole in red, naming the input.
    void refusals() {
        TMainWindow& w = *window;
        QVERIFY2(!w.ca_subjectu->text().isEmpty(), "createIssueAndSign made the CA");
        QTest::mouseClick(w.ca_issue, Qt::LeftButton);
        QVERIFY(!w.ca_not_completed->isHidden());
        QCOMPARE(colour(w.ca_not_completed), QString(kRed));
        QCOMPARE(GeneratorJob::running(), 0);

        typeNames("good.test\nexa mple");
        choose(w.ca_browse_key, w.SaveDialog1, path("bad.key"));
        choose(w.ca_browse_cert, w.SaveDialog1, path("bad.crt"));
        QTest::mouseClick(w.ca_issue, Qt::LeftButton);
        QCOMPARE(verifyEnded(true),
                 QString("exa mple: not a valid DNS name (letters, digits and hyphens in "
                         "dot-separated labels)"));
        QVERIFY(!QFileInfo::exists(path("bad.key")) && !QFileInfo::exists(path("bad.crt")));

        typeNames("good.test");
        w.ca_validityu->clear();
        QTest::keyClicks(w.ca_validityu, "0");
        QTest::mouseClick(w.ca_issue, Qt::LeftButton);
        QVERIFY2(verifyEnded(true).startsWith("Validity (days): "), qPrintable(w.ca_error->text()));

        // Another folder, empty: no CA to issue from.
        w.ca_folderu->setFocus();
        w.ca_folderu->selectAll();
        QTest::keyClicks(w.ca_folderu, path("elsewhere"));
        QTest::keyClick(w.ca_folderu, Qt::Key_Return);
        QCOMPARE(w.ca_subjectu->text(), QString());
        QVERIFY(w.ca_create->isEnabled());
        w.ca_validityu->clear();
        QTest::mouseClick(w.ca_issue, Qt::LeftButton);
        QCOMPARE(verifyEnded(true), path("elsewhere") + ": no CA in this folder; create one first");
    }

    // "Export PKCS#12..." offers what this tab has issued, not files merely
    // named in the boxes: the key, its certificate and the CA's certificate
    // go into one bundle, here without a passphrase.
    void exportsTheIssuedCertificate() {
        TMainWindow& w = *window;
        QVERIFY2(!w.ca_subjectu->text().isEmpty(), "createIssueAndSign made the CA");
        QVERIFY(!w.ca_export_p12->isEnabled());
        typeNames("bundle.test");
        w.ca_validityu->clear();
        choose(w.ca_browse_key, w.SaveDialog1, path("bundle.key"));
        choose(w.ca_browse_cert, w.SaveDialog1, path("bundle.crt"));
        QTest::mouseClick(w.ca_issue, Qt::LeftButton);
        verifyRunning();
        const QString said = verifyEnded(false);
        QVERIFY2(said.startsWith("Certificate issued: " + path("bundle.crt")), qPrintable(said));
        QVERIFY(w.ca_export_p12->isEnabled());

        const QString bundle = path("bundle.p12");
        QStringList offered;
        QString status;
        answerExportDialog([&](Pkcs12ExportDialog* dialog) {
            for (const char* name : {"certEdit", "keyEdit", "chainEdit", "outEdit"})
                offered << dialog->findChild<QLineEdit*>(name)->text();
            QCheckBox* none = dialog->findChild<QCheckBox*>("noPassphraseBox");
            QTest::mouseClick(none, Qt::LeftButton, {}, QPoint(8, none->height() / 2));
            QTest::mouseClick(dialog->findChild<QPushButton*>("exportButton"), Qt::LeftButton);
            // A job that never ends keeps the dialog up: the test's own
            // time limit then fails it.
            status = QTest::qWaitFor([dialog] { return !dialog->busy(); }, 120000)
                         ? dialog->findChild<QLabel*>("statusLabel")->text()
                         : QString("<still exporting>");
            QTest::mouseClick(dialog->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
        });
        // Returns once the dialog is closed.
        QTest::mouseClick(w.ca_export_p12, Qt::LeftButton);
        QCOMPARE(offered, (QStringList{path("bundle.crt"), path("bundle.key"),
                                       caFolder() + "/ca.crt", bundle}));
        QCOMPARE(status, "Bundle written: " + bundle);

        const Run info =
            opensslText({"pkcs12", "-info", "-nodes", "-passin", "pass:", "-in", bundle});
        QVERIFY2(info.exitCode == 0, qPrintable(info.out));
        QVERIFY2(info.out.contains("-----BEGIN PRIVATE KEY-----"), qPrintable(info.out));
        QVERIFY2(info.out.contains("subject=CN = bundle.test"), qPrintable(info.out));
        QVERIFY2(info.out.contains("subject=CN = " + w.ca_subjectu->text().mid(3)),
                 qPrintable(info.out));
        // What the bundle holds is the files themselves: the leaf and the CA
        // by their fingerprints, the key by its public half.
        using Judge = QString (*)(const QString&);
        const Judge fingerprint = [](const QString& file) {
            return opensslText({"x509", "-in", file, "-noout", "-fingerprint", "-sha256"}).out;
        };
        const Judge publicKey = [](const QString& file) {
            return opensslText({"pkey", "-in", file, "-pubout"}).out;
        };
        const struct {
            QStringList part;
            Judge judge;
            QString original;
        } parts[] = {{{"-clcerts", "-nokeys"}, fingerprint, path("bundle.crt")},
                     {{"-cacerts", "-nokeys"}, fingerprint, caFolder() + "/ca.crt"},
                     {{"-nocerts", "-nodes"}, publicKey, path("bundle.key")}};
        for (const auto& [part, judge, original] : parts) {
            const QString out = path("from-bundle" + part.first() + ".pem");
            QVERIFY(openssl(QStringList{"pkcs12", "-passin", "pass:", "-in", bundle, "-out", out} +
                            part)
                        .ok());
            QCOMPARE(judge(out), judge(original));
        }
    }

    // Closing the window while the CA's key is being drawn: the job never
    // reaches the window and leaves no CA behind.
    void closeWhileCreating() {
        TMainWindow& w = *window;
        w.ca_folderu->setText(path("closed"));
        w.refreshCaState();
        QTest::mouseClick(w.ca_create, Qt::LeftButton);
        QCOMPARE(GeneratorJob::running(), 1);
        w.close();
        close_test_window(window);
        QTRY_VERIFY_WITH_TIMEOUT(GeneratorJob::running() == 0, kJobTimeout);
        QVERIFY(letGeneratorJobsStop(0));
        QVERIFY(!QFileInfo::exists(path("closed/ca.crt")));
        QVERIFY(!QFileInfo::exists(path("closed/ca.key")));
    }
};

QTEST_MAIN(LocalCaTest)
#include "test_local_ca.moc"
