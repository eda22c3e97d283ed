// The two generator jobs on the real window, driven as a user would: choose
// the files in the save dialog, type the texts, pick the combo items, click;
// the files are then checked with openssl and read back in the viewer tab.
#include "CertRequestThread.h"
#include "Main.h"
#include "PassphraseDialog.h"
#include "StatusLine.h"
#include "support/file_dialog_driver.h"
#include "support/passphrase_dialog_driver.h"
#include "support/qt_process.h"
#include "test_window.h"

#include <sys/stat.h>

#include <functional>
#include <memory>

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "x509/write/result_codes.h"

namespace {

// Key generation takes seconds to minutes on a busy machine.
constexpr int kJobTimeout = 900000;

const char* const kBlue = "#0000ff";
const char* const kRed = "#ff0000";

// Key by key, as a user types; characters the test keyboard lacks come as
// key events carrying their text, as an input method delivers them.
void typeText(QLineEdit* edit, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(edit, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

struct Run {
    int exitCode = -1;
    QString out;
};

// The oracle's exit code and what it printed on both channels, trimmed.
Run opensslText(const QStringList& arguments) {
    const ProcessResult run = openssl(arguments);
    return {run.status, QString::fromStdString(run.out + run.err).trimmed()};
}

// What the user types; an empty text is an edit left alone, -1 a combo box
// left unselected.
struct Form {
    int keyLength = 0; // item index: 0 "2048", 1 "4096"
    int scheme = 0;    // item index: 0 "RSASA v1.5", 1 "RSASA PSS"
    QString keyPath, certPath;
    QStringList subject;  // country, state, locality, organization, unit, common name
    QStringList altNames; // edits 1 to 6
    bool ca = false;
};

// A non-ASCII locality: the job hands the window's texts on as UTF-8.
const QStringList kSubject = {
    "FR",   "Ile-de-France", QString::fromUtf8("Saint-\u00c9tienne"), "Certivane Test",
    "Jobs", "jobs.test"};
const QString kSubjectLine = QString::fromUtf8(
    "subject=CN=jobs.test,OU=Jobs,O=Certivane Test,L=Saint-\u00c9tienne,ST=Ile-de-France,C=FR");

} // namespace

class GeneratorJobsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString previousDirectory;
    TMainWindow* window = nullptr;

    QList<QLineEdit*> subjectEdits() const {
        return {window->country_nameu, window->state_nameu,    window->locality_nameu,
                window->org_nameu,     window->org_unit_nameu, window->common_nameu};
    }
    QList<QLineEdit*> altEdits() const {
        return {window->alt_nameu1, window->alt_nameu2, window->alt_nameu3,
                window->alt_nameu4, window->alt_nameu5, window->alt_nameu6};
    }

    static void pick(QComboBox* combo, int index) {
        // From no selection, each Down key moves one item further.
        combo->setFocus();
        for (int i = 0; i <= index; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
    }

    static void choose(QPushButton* browse, QFileDialog* dialog, const QString& path) {
        acceptWhenShown(dialog, path);
        QTest::mouseClick(browse, Qt::LeftButton);
    }

    static void selectTab(QTabWidget* tabs, QWidget* page) {
        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tabs->indexOf(page)).center());
        QCOMPARE(tabs->currentWidget(), page);
    }

    void fill(const Form& form) {
        TMainWindow& w = *window;
        selectTab(w.TabControl1, w.Information1);
        if (!form.keyPath.isEmpty())
            choose(w.browse1, w.SaveDialog1, form.keyPath);
        if (!form.certPath.isEmpty())
            choose(w.browse2, w.SaveDialog1, form.certPath);
        QCOMPARE(w.save_keyu->text(), form.keyPath);
        QCOMPARE(w.save_certu->text(), form.certPath);
        if (form.scheme >= 0)
            pick(w.sign_algu, form.scheme);
        if (form.keyLength >= 0)
            pick(w.RSA_key_length, form.keyLength);
        QCOMPARE(w.sign_algu->currentIndex(), form.scheme);
        QCOMPARE(w.RSA_key_length->currentIndex(), form.keyLength);
        const QList<QLineEdit*> subject = subjectEdits();
        for (qsizetype i = 0; i < form.subject.size(); ++i)
            typeText(subject[i], form.subject[i]);
        selectTab(w.TabControl1, w.Information2);
        const QList<QLineEdit*> alt = altEdits();
        for (qsizetype i = 0; i < form.altNames.size(); ++i)
            typeText(alt[i], form.altNames[i]);
        if (form.ca)
            QTest::mouseClick(w.ca_box, Qt::LeftButton, {}, QPoint(8, w.ca_box->height() / 2));
        QCOMPARE(w.ca_box->isChecked(), form.ca);
        selectTab(w.TabControl1, w.Information1);
        for (qsizetype i = 0; i < form.subject.size(); ++i)
            QCOMPARE(subject[i]->text(), form.subject[i]);
        for (qsizetype i = 0; i < form.altNames.size(); ++i)
            QCOMPARE(alt[i]->text(), form.altNames[i]);
    }

    QStringList disabledInputs() const {
        QStringList names;
        for (const QWidget* input : window->generatorInputs())
            if (!input->isEnabled())
                names << input->objectName();
        return names;
    }

    static QString colour(const QLabel* label) {
        return label->palette().color(QPalette::WindowText).name();
    }

    // Right after the click: the running state, every generator input
    // disabled and the viewer's button still usable.
    void verifyRunning() {
        QVERIFY(!window->WaitingFor->isHidden());
        QCOMPARE(window->WaitingFor->text(),
                 QString("Please wait while building your certificate, this may take several "
                         "minutes"));
        QCOMPARE(colour(window->WaitingFor), QString(kBlue));
        QVERIFY(window->FieldNotCompleted->isHidden());
        QVERIFY(window->Success->isHidden());
        QVERIFY(window->cert_gen_error->isHidden());
        QCOMPARE(disabledInputs().size(), 22);
        QVERIFY(window->ParseBtn->isEnabled());
        QVERIFY(!window->ComboBox1->isEnabled());
    }

    // Waits for the job's end; then the one label that holds the outcome
    // shows `text` and every input is enabled again.
    void verifyEnded(const QString& text, bool error) {
        QTRY_VERIFY_WITH_TIMEOUT(GeneratorJob::running() == 0, kJobTimeout);
        QTRY_VERIFY(window->WaitingFor->isHidden());
        QCOMPARE(disabledInputs(), QStringList());
        QVERIFY(window->FieldNotCompleted->isHidden());
        QLabel* shown = error ? window->cert_gen_error : window->Success;
        QLabel* other = error ? window->Success : window->cert_gen_error;
        QVERIFY(!shown->isHidden());
        QVERIFY(other->isHidden());
        QCOMPARE(shown->text(), text);
        QCOMPARE(colour(shown), QString(error ? kRed : kBlue));
    }

    void verifyKeyFile(const QString& path, int bits) {
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        const Run check = opensslText({"rsa", "-check", "-noout", "-in", path});
        QCOMPARE(check.exitCode, 0);
        QVERIFY2(check.out.contains("RSA key ok"), qPrintable(check.out));
        const Run size = opensslText({"rsa", "-noout", "-text", "-in", path});
        QVERIFY2(size.out.contains(QString("Private-Key: (%1 bit").arg(bits)),
                 qPrintable(size.out));
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // A file the job must not have written.
    static bool absent(const QString& file) { return !QFileInfo::exists(file); }

    // The viewer tab reads `file` back through its open dialog.
    void view(const QString& file) {
        selectTab(window->TabControl2, window->Parser);
        window->OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
        acceptWhenShown(window->OpenDialog1, file);
        QTest::mouseClick(window->ParseBtn, Qt::LeftButton);
        QCOMPARE(window->upload_fileu->text(), file);
        QCOMPARE(window->cert_parse_err->text(), QString());
    }

    void startSelfSigned(const Form& form) {
        fill(form);
        QTest::mouseClick(window->self_signed_cert, Qt::LeftButton);
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // The viewer's root store is the folder RootCA in the current folder.
        previousDirectory = QDir::currentPath();
        QVERIFY(QDir(dir.path()).mkpath("RootCA"));
        QVERIFY(QDir::setCurrent(dir.path()));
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

    // Each missing required input refuses the click: the refusal shows, the
    // inputs stay enabled and no job starts.
    void refused_data() {
        QTest::addColumn<bool>("request");
        QTest::addColumn<QString>("missing");
        for (const char* m :
             {"key length", "signature algorithm", "key path", "certificate path", "common name"})
            QTest::addRow("certificate, no %s", m) << false << QString(m);
        for (const char* m :
             {"key length", "country", "state", "locality", "organization", "unit", "common name"})
            QTest::addRow("request, no %s", m) << true << QString(m);
    }
    void refused() {
        QFETCH(bool, request);
        QFETCH(QString, missing);
        Form form{0, 1, path("refused.key"), path("refused.crt"), kSubject, {}, false};
        const QStringList fields = {"country",      "state", "locality",
                                    "organization", "unit",  "common name"};
        if (missing == "key length")
            form.keyLength = -1;
        else if (missing == "signature algorithm")
            form.scheme = -1;
        else if (missing == "key path")
            form.keyPath.clear();
        else if (missing == "certificate path")
            form.certPath.clear();
        else
            form.subject[fields.indexOf(missing)].clear();
        fill(form);
        window->Success->setText("earlier outcome");
        window->Success->show();

        if (request)
            window->cert_reqClick();
        else
            QTest::mouseClick(window->self_signed_cert, Qt::LeftButton);

        QVERIFY(!window->FieldNotCompleted->isHidden());
        QCOMPARE(window->FieldNotCompleted->text(),
                 QString("Please fill out the required field(s) above"));
        QCOMPARE(colour(window->FieldNotCompleted), QString(kRed));
        QVERIFY(window->WaitingFor->isHidden());
        QVERIFY(!window->Success->isHidden()); // left as it was
        QCOMPARE(window->Success->text(), QString("earlier outcome"));
        QCOMPARE(disabledInputs(), QStringList());
        QCOMPARE(GeneratorJob::running(), 0);
        QVERIFY(absent(path("refused.key")) && absent(path("refused.crt")));
    }

    // With only the required inputs, the other subject fields may be empty
    // for a certificate; a request needs all six.
    void certificateNeedsOnlyTheCommonName() {
        fill({0, 0, path("x.key"), path("x.crt"), {"", "", "", "", "", "only"}, {}, false});
        window->cert_reqClick();
        QVERIFY(!window->FieldNotCompleted->isHidden());
        QCOMPARE(GeneratorJob::running(), 0);
    }

    // Every outcome of the core has its text and its label.
    void reportTexts_data() {
        QTest::addColumn<bool>("request");
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("code");
        using S = generate_stage;
        const auto row = [](const char* name, bool request, S stage, const char* text, bool error,
                            int code = -1) {
            QTest::newRow(name) << request << static_cast<int>(stage) << QString(text) << error
                                << code;
        };
        row("certificate done", false, S::done, "Certificate successfully created!", false);
        row("certificate key generation", false, S::key_generation, "Key generation failed", true);
        row("certificate key file", false, S::key_file, "Key file could not be written", true);
        row("certificate signature", false, S::signature, "Generation failed, please try again",
            false);
        row("certificate file", false, S::output_file, "Certificate file could not be written",
            true);
        row("certificate input", false, S::invalid_input, "Invalid input, please check the fields",
            true);
        row("certificate same file", false, S::invalid_input,
            "Key and certificate files must differ", true, kKeyAndOutputSameFile);
        row("request same file", true, S::invalid_input, "Key and certificate files must differ",
            true, kKeyAndOutputSameFile);
        row("request done", true, S::done, "Certificate request successfully created!", false);
        row("request key generation", true, S::key_generation, "Key generation failed", true);
        row("request key file", true, S::key_file, "Key file could not be written", true);
        row("request signature", true, S::signature, "Request signing failed, please try again",
            true);
        row("request file", true, S::output_file, "Request file could not be written", true);
    }
    void reportTexts() {
        QFETCH(bool, request);
        QFETCH(int, stage);
        QFETCH(QString, text);
        QFETCH(bool, error);
        QFETCH(int, code);
        const generate_outcome outcome{static_cast<generate_stage>(stage), stage ? code : 0};
        const JobReport report = request ? requestReport(outcome) : selfSignedReport(outcome);
        QCOMPARE(QString(report.text), text);
        QCOMPARE(report.label == StatusLabel::error, error);
        // Shown on the window: the job's own state table.
        showRunning(*window);
        showReport(*window, report);
        QVERIFY(window->WaitingFor->isHidden());
        QLabel* shown = error ? window->cert_gen_error : window->Success;
        QVERIFY(!shown->isHidden());
        QCOMPARE(shown->text(), text);
        QCOMPARE(colour(shown), QString(error ? kRed : kBlue));
        QVERIFY((error ? window->Success : window->cert_gen_error)->isHidden());
        // Shown whole, and clear of the generate button.
        QVERIFY(shown->width() >= shown->sizeHint().width());
        QVERIFY(shown->geometry().right() < window->self_signed_cert->x());
    }

    // A full self-signed job per signature scheme: the files pass openssl's
    // checks and the viewer reads the certificate back as valid.
    void selfSigned_data() {
        QTest::addColumn<int>("keyLength");
        QTest::addColumn<int>("scheme");
        QTest::addColumn<bool>("ca");
        QTest::addColumn<QStringList>("altNames");  // as typed in edits 1 to 6
        QTest::addColumn<QStringList>("certNames"); // as the certificate carries them
        QTest::addColumn<QString>("algorithm");     // as the viewer names it
        QTest::newRow("v1.5, CA, six names")
            << 0 << 0 << true
            << QStringList{"n1.test", "n2.test", "n3.test", "n4.test", "n5.test", "n6.test"}
            << QStringList{"n6.test", "n5.test", "n4.test", "n3.test", "n2.test", "n1.test"}
            << "RSA with SHA256 (PKCS#1)";
        QTest::newRow("PSS, names in edits 2 and 5 only")
            << 0 << 1 << false << QStringList{"", "second.test", "", "", "fifth.test", ""}
            << QStringList{"fifth.test", "second.test"} << "RSA-PSS (PKCS#1)";
        QTest::newRow("4096 bits")
            << 1 << 0 << false << QStringList{} << QStringList{} << "RSA with SHA256 (PKCS#1)";
    }
    void selfSigned() {
        QFETCH(int, keyLength);
        QFETCH(int, scheme);
        QFETCH(bool, ca);
        QFETCH(QStringList, altNames);
        QFETCH(QStringList, certNames);
        QFETCH(QString, algorithm);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        const QString key = path(tag + ".key"), cert = path(tag + ".crt");
        const int bits = keyLength == 0 ? 2048 : 4096;

        startSelfSigned({keyLength, scheme, key, cert, kSubject, altNames, ca});
        verifyRunning();
        verifyEnded("Certificate successfully created!", false);

        verifyKeyFile(key, bits);
        const Run verify = opensslText({"verify", "-x509_strict", "-CAfile", cert, cert});
        QVERIFY2(verify.exitCode == 0, qPrintable(verify.out));
        const Run subject = opensslText(
            {"x509", "-noout", "-subject", "-nameopt", "RFC2253,-esc_msb", "-in", cert});
        QCOMPARE(subject.out, kSubjectLine);
        const Run constraints =
            opensslText({"x509", "-noout", "-ext", "basicConstraints", "-in", cert});
        QVERIFY2(constraints.out.contains(ca ? "CA:TRUE" : "CA:FALSE"),
                 qPrintable(constraints.out));
        const Run san = opensslText({"x509", "-noout", "-ext", "subjectAltName", "-in", cert});
        QStringList sanNames;
        for (const QString& entry : san.out.section('\n', 1).split(',', Qt::SkipEmptyParts))
            sanNames << entry.trimmed().remove(QRegularExpression("^DNS:"));
        QCOMPARE(sanNames, certNames);
        const Run modulus = opensslText({"x509", "-noout", "-modulus", "-in", cert});
        QCOMPARE(modulus.out, opensslText({"rsa", "-noout", "-modulus", "-in", key}).out);

        // The viewer finds the certificate as its own issuer in the store.
        QVERIFY(QFile::copy(cert, QDir::current().filePath("RootCA/jobs.test.crt")));
        view(cert);
        QFile::remove(QDir::current().filePath("RootCA/jobs.test.crt"));
        const QList<QLineEdit*> issuer = {window->country_name_parseu,  window->state_name_parseu,
                                          window->locality_name_parseu, window->org_name_parseu,
                                          window->org_unit_name_parseu, window->common_name_parseu};
        const QList<QLineEdit*> subjectColumn = {
            window->country_name_parseus,  window->state_name_parseus,
            window->locality_name_parseus, window->org_name_parseus,
            window->org_unit_name_parseus, window->common_name_parseus};
        for (qsizetype i = 0; i < kSubject.size(); ++i) {
            QCOMPARE(issuer[i]->text(), kSubject[i]);
            QCOMPARE(subjectColumn[i]->text(), kSubject[i]);
        }
        QCOMPARE(window->version_parseu->text(), QString("3"));
        QCOMPARE(window->algorithm_parseu->text(), algorithm);
        QCOMPARE(window->bit_size_parse->text(), QString("%1 bits").arg(bits));
        QCOMPARE(window->alt_name_parseu->text(),
                 certNames.isEmpty() ? QString() : certNames.join("; ") + "; ");
        QCOMPARE(window->sign_verifu->text(), QString("Valid"));
    }

    // "Encrypt the key with a passphrase": the passphrase is asked twice
    // (OK only once both agree), the key file is PKCS#8 under it and the
    // certificate is the key's.
    void encryptedKey() {
        const QString key = path("protected.key"), cert = path("protected.crt");
        fill({0, 0, key, cert, kSubject, {}, false});
        QTest::mouseClick(window->encrypt_keyu, Qt::LeftButton, {},
                          QPoint(8, window->encrypt_keyu->height() / 2));
        QVERIFY(window->encrypt_keyu->isChecked());
        bool answered = false;
        answerPassphraseDialog([&](QDialog* dialog) {
            auto* first = dialog->findChild<QLineEdit*>("passphraseEdit");
            auto* repeat = dialog->findChild<QLineEdit*>("repeatEdit");
            auto* problem = dialog->findChild<QLabel*>("problemLabel");
            QCOMPARE(first->echoMode(), QLineEdit::Password);
            QVERIFY(!passphraseOkButton(dialog)->isEnabled());
            typeText(first, QString::fromUtf8("gr\u00fcn tea"));
            typeText(repeat, "green tea");
            QVERIFY(!passphraseOkButton(dialog)->isEnabled());
            QCOMPARE(problem->text(), QString("The two passphrases differ"));
            repeat->clear();
            typeText(repeat, QString::fromUtf8("gr\u00fcn tea"));
            QVERIFY(passphraseOkButton(dialog)->isEnabled());
            QCOMPARE(problem->text(), QString());
            QTest::mouseClick(passphraseOkButton(dialog), Qt::LeftButton);
            answered = true;
        });
        QTest::mouseClick(window->self_signed_cert, Qt::LeftButton);
        QVERIFY(answered);
        verifyRunning();
        verifyEnded("Certificate successfully created!", false);

        QFile file(key);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----\n"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(key).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        const QString passin = QString::fromUtf8("pass:gr\u00fcn tea");
        const Run modulus =
            opensslText({"rsa", "-noout", "-modulus", "-in", key, "-passin", passin});
        QCOMPARE(modulus.exitCode, 0);
        QCOMPARE(modulus.out, opensslText({"x509", "-noout", "-modulus", "-in", cert}).out);
        QVERIFY(opensslText({"rsa", "-noout", "-in", key, "-passin", "pass:green tea"}).exitCode !=
                0);
    }

    // Cancelling the passphrase dialog starts nothing and changes nothing.
    void encryptionCancelled() {
        const QString key = path("cancelled.key"), csr = path("cancelled.csr");
        fill({0, 0, key, csr, kSubject, {}, false});
        QTest::mouseClick(window->encrypt_keyu, Qt::LeftButton, {},
                          QPoint(8, window->encrypt_keyu->height() / 2));
        bool answered = false;
        answerPassphraseDialog([&](QDialog* dialog) {
            typeText(dialog->findChild<QLineEdit*>("passphraseEdit"), "never used");
            dialog->reject();
            answered = true;
        });
        window->cert_reqClick();
        QVERIFY(answered);
        QCOMPARE(GeneratorJob::running(), 0);
        QCOMPARE(disabledInputs(), QStringList());
        QVERIFY(window->WaitingFor->isHidden());
        QVERIFY(absent(key) && absent(csr));
    }

    // The failure rows: nothing is reported as success, nothing is written,
    // and no key is drawn: the core's input rules refuse each of them first,
    // and the window names the row of the file that cannot be written. The
    // save dialog does not hand out a folder; `folder` names a path that
    // became one after it was chosen.
    void failures_data() {
        QTest::addColumn<bool>("request");
        QTest::addColumn<QString>("keyName");
        QTest::addColumn<QString>("outName");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("altName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("keyWritten");
        QTest::newRow("certificate, key in a missing folder")
            << false << "missing/a.key"
            << "a.crt"
            << ""
            << "a.test"
            << "Key file could not be written" << false;
        QTest::newRow("certificate path names a folder")
            << false << "b.key"
            << "b.crt"
            << "b.crt"
            << "b.test"
            << "Certificate file could not be written" << false;
        QTest::newRow("alternative name not ASCII")
            << false << "c.key"
            << "c.crt"
            << "" << QString::fromUtf8("b\u00fccher.test")
            << "An alternative name is not plain ASCII" << false;
        QTest::newRow("request, key path names a folder")
            << true << "d.key"
            << "d.csr"
            << "d.key"
            << ""
            << "Key file could not be written" << false;
        QTest::newRow("request in a missing folder")
            << true << "e.key"
            << "missing/e.csr"
            << ""
            << ""
            << "Request file could not be written" << false;
    }
    void failures() {
        QFETCH(bool, request);
        QFETCH(QString, keyName);
        QFETCH(QString, outName);
        QFETCH(QString, folder);
        QFETCH(QString, altName);
        QFETCH(QString, text);
        QFETCH(bool, keyWritten);
        fill({0, 0, path(keyName), path(outName), kSubject, {altName}, false});
        if (!folder.isEmpty())
            QVERIFY(QDir(dir.path()).mkdir(folder));
        QStringList expected = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const std::uint64_t draws = generator_key_draws();
        if (request)
            window->cert_reqClick();
        else
            QTest::mouseClick(window->self_signed_cert, Qt::LeftButton);
        verifyRunning();
        verifyEnded(text, true);
        QCOMPARE(generator_key_draws(), draws);

        if (keyWritten) {
            verifyKeyFile(path(keyName), 2048);
            expected << keyName;
        }
        expected.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                 expected);
        if (!folder.isEmpty())
            QCOMPARE(QDir(path(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList());
        if (keyWritten)
            QFile::remove(path(keyName));
        if (!folder.isEmpty())
            QDir(dir.path()).rmdir(folder);
    }

    // The request job, reached through its handler (its button stays
    // hidden): a request for the typed subject, signed by the new key.
    void request() {
        const QString key = path("req.key"), csr = path("req.csr");
        window->Success->setText("Certificate successfully created!"); // an earlier job's text
        fill({0, 1, key, csr, kSubject, {"ignored.test"}, true});
        window->cert_reqClick();
        verifyRunning();
        QVERIFY(window->cert_req->isHidden());
        verifyEnded("Certificate request successfully created!", false);
        QVERIFY(window->cert_req->isHidden());

        verifyKeyFile(key, 2048);
        const Run verify = opensslText({"req", "-verify", "-noout", "-in", csr});
        QVERIFY2(verify.exitCode == 0, qPrintable(verify.out));
        const Run subject =
            opensslText({"req", "-noout", "-subject", "-nameopt", "RFC2253,-esc_msb", "-in", csr});
        QCOMPARE(subject.out, kSubjectLine);
        const Run text = opensslText({"req", "-noout", "-text", "-in", csr});
        QVERIFY2(!text.out.contains("ignored.test"), qPrintable(text.out));
        QVERIFY(text.out.contains("rsassaPss"));
        QCOMPARE(opensslText({"req", "-noout", "-modulus", "-in", csr}).out,
                 opensslText({"rsa", "-noout", "-modulus", "-in", key}).out);
    }

    // Closing the window while a 4096-bit key is being drawn: the window goes
    // at once, the job never reaches it and stops before writing anything.
    void closeWhileRunning() {
        const QString key = path("closed.key"), cert = path("closed.crt");
        const int taken = GeneratorJob::inputsTaken();
        startSelfSigned({1, 0, key, cert, kSubject, {}, false});
        verifyRunning();
        QCOMPARE(GeneratorJob::running(), 1);
        QTRY_COMPARE(GeneratorJob::inputsTaken(), taken + 1); // now drawing the key

        window->close();
        close_test_window(window);
        // What the program does at its end: it does not wait for the key.
        QVERIFY(!letGeneratorJobsStop(0));

        QTRY_VERIFY_WITH_TIMEOUT(GeneratorJob::running() == 0, kJobTimeout);
        QVERIFY(letGeneratorJobsStop(0));
        QVERIFY(absent(key));
        QVERIFY(absent(cert));
    }
};

QTEST_MAIN(GeneratorJobsTest)
#include "test_generator_jobs.moc"
