// The Local CA tab's trust stores on the real window, driven as a person
// would: the status read when the tab opens, "Install in this computer's
// trust stores", "Check Status" and "Remove" for the stores ticked, one line
// per store and NSS database. Every store is a throwaway one: HOME (with an
// NSS database made by certutil and a Firefox profile), the system store's
// tree rebuilt by update-ca-certificates, and a copy of Java's cacerts, all
// through the test overrides; certutil and the rebuilt bundle judge. The
// system store's way through pkexec is followed as an ordinary user, with a
// pkexec that stands in for the real one.
#include "Main.h"
#include "TrustJob.h"
#include "ca/issuance.h"
#include "ca/show.h"
#include "support/qt_process.h"
#include "test_window.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kJobTimeout = 600000;

const char* const kBlue = "#0000ff";
const char* const kRed = "#ff0000";

QString colour(const QLabel* label) {
    return label->palette().color(QPalette::WindowText).name();
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// certutil -L of one database: its nicknames with their trust flags.
QString certutilList(const QString& folder) {
    const ProcessResult run = runOracle(CERTIVANE_CERTUTIL, {"-L", "-d", "sql:" + folder});
    return QString::fromStdString(run.out);
}

bool makeDatabase(const QString& folder) {
    return QDir().mkpath(folder) &&
           runOracle(CERTIVANE_CERTUTIL, {"-N", "--empty-password", "-d", "sql:" + folder}).ok();
}

} // namespace

class LocalCaTrustTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    TMainWindow* window = nullptr;
    QString caPem;
    QString nickname; // "Certivane <CN> <8 hex digits>"

    QString path(const QString& name) const { return dir.filePath(name); }
    QString chromiumDb() const { return path("home/.pki/nssdb"); }
    QString firefoxDb() const { return path("home/.mozilla/firefox/t.default"); }
    QString bundle() const { return path("etc/ca-certificates.crt"); }

    QStringList disabledInputs() const {
        QStringList names;
        for (const QWidget* input : window->caInputs())
            if (!input->isEnabled())
                names << input->objectName();
        return names;
    }

    QStringList lines() const {
        QStringList texts;
        for (int i = 0; i < window->ca_trust_results->count(); ++i)
            texts << window->ca_trust_results->item(i)->text();
        return texts;
    }

    // The line of a store or database; empty when there is none, or more
    // than one.
    bool hasLine(const QString& start) const { return !lineOf(start).isEmpty(); }

    QString lineOf(const QString& start) const {
        const QStringList found =
            lines().filter(QRegularExpression("^" + QRegularExpression::escape(start)));
        return found.size() == 1 ? found.first() : QString();
    }

    const QListWidgetItem* itemOf(const QString& start) const {
        for (int i = 0; i < window->ca_trust_results->count(); ++i)
            if (window->ca_trust_results->item(i)->text().startsWith(start))
                return window->ca_trust_results->item(i);
        return nullptr;
    }

    bool lineIsRed(const QString& start) const {
        const QListWidgetItem* item = itemOf(start);
        return item != nullptr && item->foreground().color().name() == kRed;
    }

    // Opens the tab as a person would; the stores' status is read at once.
    void openTab() {
        QTabBar* bar = window->TabControl2->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->tabRect(window->TabControl2->indexOf(window->LocalCA)).center());
        QCOMPARE(window->TabControl2->currentWidget(), window->LocalCA);
    }

    // Right after the click that starts a job: the running line and every
    // input of the tab disabled, the window still answering.
    void verifyRunning() {
        QCOMPARE(GeneratorJob::running(), 1);
        QVERIFY(!window->ca_waiting->isHidden());
        QCOMPARE(colour(window->ca_waiting), QString(kBlue));
        QCOMPARE(disabledInputs().size(), 21);
    }

    // The job's end: the summary, whole, in its colour.
    QString verifyEnded(bool error) {
        if (!QTest::qWaitFor([] { return GeneratorJob::running() == 0; }, kJobTimeout) ||
            !QTest::qWaitFor([this] { return window->ca_waiting->isHidden(); }))
            return "still running";
        QLabel* shown = error ? window->ca_error : window->ca_success;
        QLabel* other = error ? window->ca_success : window->ca_error;
        if (shown->isHidden())
            return "not shown; the other says: " + other->text();
        if (colour(shown) != (error ? kRed : kBlue))
            return "colour " + colour(shown);
        if (shown->heightForWidth(shown->width()) > shown->height())
            return "cut: " + shown->text();
        return shown->text();
    }

    // Remove asks first: answers the question with its Remove button (or
    // Cancel) as soon as it shows, and keeps what it said.
    QString answerRemoval(bool remove) {
        QString said;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return;
            watch.stop();
            said = box->text() + '\n' + box->informativeText();
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) ==
                    (remove ? QMessageBox::DestructiveRole : QMessageBox::RejectRole))
                    button->click();
        });
        watch.start(5);
        click(window->ca_trust_remove);
        return said;
    }

    void click(QAbstractButton* button) {
        if (auto* box = qobject_cast<QCheckBox*>(button))
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        else
            QTest::mouseClick(button, Qt::LeftButton);
    }

    bool bundleHoldsCa() const {
        return QString::fromLatin1(fileBytes(bundle())).contains(caPem.trimmed());
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        for (const char* folder : {"home", "anchors", "etc", "share", "hooks"})
            QVERIFY(QDir().mkpath(path(folder)));
        qunsetenv("JAVA_HOME");
        qunsetenv("XDG_DATA_HOME");
        qputenv("HOME", QFile::encodeName(path("home")));
        qputenv("CERTIVANE_CA_DIR", QFile::encodeName(path("ca")));
        qputenv("CERTIVANE_SYSTEM_ANCHORS", QFile::encodeName(path("anchors")));
        qputenv("CERTIVANE_SYSTEM_UPDATE", QFile::encodeName(path("update-ca-certificates")));
        qputenv("CERTIVANE_SYSTEM_BUNDLE", QFile::encodeName(bundle()));
        qputenv("CERTIVANE_JAVA_CACERTS", QFile::encodeName(path("cacerts")));

        // The CA, made by the core's own job (2048 bits, to be quick).
        ca_init_params params;
        params.folder = QFile::encodeName(path("ca")).toStdString();
        params.common_name = "Window Trust Root";
        params.key_bits = 2048;
        const ca_outcome made = ca_init(params);
        QVERIFY2(made.ok(), made.subject.c_str());
        caPem = QString::fromLatin1(fileBytes(path("ca/ca.crt")));
        const ProcessResult fingerprint =
            openssl({"x509", "-in", path("ca/ca.crt"), "-noout", "-fingerprint", "-sha256"});
        QVERIFY(fingerprint.ok());
        const QString hex = QString::fromStdString(fingerprint.out).section('=', 1).remove(':');
        nickname = "Certivane Window Trust Root " + hex.left(8);

        // Chromium's database and one Firefox profile, made by certutil.
        QVERIFY(makeDatabase(chromiumDb()));
        QVERIFY(makeDatabase(firefoxDb()));
        QVERIFY(writeFile(path("home/.mozilla/firefox/profiles.ini"),
                          "[Profile0]\nName=t\nIsRelative=1\nPath=t.default\nDefault=1\n"));

        // The system store's tree, rebuilt by the real program: one
        // distribution root, so that the bundle is never empty.
        QVERIFY(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                         path("other.key"), "-out", path("share/other-root.crt"), "-days", "30",
                         "-subj", "/CN=Other Root", "-addext", "basicConstraints=critical,CA:TRUE"})
                    .ok());
        QVERIFY(writeFile(path("ca-certificates.conf"), "other-root.crt\n"));
        const QString update = "#!/bin/sh\nexec /usr/sbin/update-ca-certificates --certsconf '" +
                               path("ca-certificates.conf") + "' --certsdir '" + path("share") +
                               "' --localcertsdir '" + path("anchors") + "' --etccertsdir '" +
                               path("etc") + "' --hooksdir '" + path("hooks") + "'\n";
        QVERIFY(writeFile(path("update-ca-certificates"), update.toUtf8()));
        QVERIFY(QFile::setPermissions(path("update-ca-certificates"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(runOracle(path("update-ca-certificates").toLocal8Bit().constData(), {}).ok());
        QVERIFY(QFile::copy("/etc/ssl/certs/java/cacerts", path("cacerts")));
    }

    void init() {
        window = open_test_window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanup() {
        close_test_window(window);
        QTRY_VERIFY_WITH_TIMEOUT(GeneratorJob::running() == 0, kJobTimeout);
    }

    // Opening the tab shows each store's state; install puts the CA in the
    // ticked stores only, status then finds it there, and remove takes it
    // out again.
    void installStatusAndRemove() {
        TMainWindow& w = *window;
        // Every store found is ticked, as on the command line.
        QVERIFY(w.ca_trust_system->isChecked());
        QVERIFY(w.ca_trust_nss->isChecked());
        QVERIFY(w.ca_trust_java->isChecked());
        openTab();
        verifyRunning();
        // The controls lie inside the tab, below the status line, whole.
        for (const QWidget* control :
             {static_cast<QWidget*>(w.ca_trust_install), static_cast<QWidget*>(w.ca_trust_results)})
            QVERIFY2(w.LocalCA->rect().contains(control->geometry()),
                     qPrintable(control->objectName() + " outside " +
                                QString::number(w.LocalCA->height())));

        QString said = verifyEnded(false);
        QVERIFY2(said.startsWith("The CA is trusted in 0 of 4 stores"), qPrintable(said));
        QCOMPARE(lines().size(), 4);
        QVERIFY2(lineOf("system " + path("anchors") + ": ").endsWith("does not hold this CA"),
                 qPrintable(lines().join('\n')));
        QVERIFY2(lineOf("nss " + chromiumDb() + ": ").contains("does not hold this CA"),
                 qPrintable(lines().join('\n')));
        QVERIFY2(lineOf("nss " + firefoxDb() + ": ").contains("does not hold this CA"),
                 qPrintable(lines().join('\n')));
        QVERIFY2(lineOf("java " + path("cacerts") + ": ").contains("does not hold this CA"),
                 qPrintable(lines().join('\n')));

        // Java left out: its keystore is not touched.
        click(w.ca_trust_java);
        QVERIFY(!w.ca_trust_java->isChecked());
        const QByteArray cacerts = fileBytes(path("cacerts"));
        click(w.ca_trust_install);
        verifyRunning();
        said = verifyEnded(false);
        QVERIFY2(said.startsWith("The CA is trusted in every chosen store"), qPrintable(said));
        QCOMPARE(lines().size(), 3);
        QVERIFY2(lineOf("system " + path("anchors") + "/").contains(": installed (in " + bundle()),
                 qPrintable(lines().join('\n')));
        QVERIFY2(hasLine("nss " + chromiumDb() + ": installed"), qPrintable(lines().join('\n')));
        QVERIFY2(hasLine("nss " + firefoxDb() + ": installed"), qPrintable(lines().join('\n')));
        for (const QString& db : {chromiumDb(), firefoxDb()}) {
            const QString listed = certutilList(db);
            QVERIFY2(listed.contains(
                         QRegularExpression(QRegularExpression::escape(nickname) + "\\s+C,,")),
                     qPrintable(listed));
        }
        QVERIFY(bundleHoldsCa());
        QCOMPARE(fileBytes(path("cacerts")), cacerts);
        // Nothing issued in this window yet: nothing to export.
        QCOMPARE(disabledInputs(), (QStringList{"ca_create", "ca_export_p12"}));

        click(w.ca_trust_status);
        verifyRunning();
        said = verifyEnded(false);
        QVERIFY2(said.startsWith("The CA is trusted in 3 of 3 stores"), qPrintable(said));
        QVERIFY2(hasLine("nss " + chromiumDb() + ": 1 local root; holds this CA"),
                 qPrintable(lines().join('\n')));
        // The roots a store holds, in the line's tool tip.
        const QListWidgetItem* chromium = itemOf("nss " + chromiumDb());
        QVERIFY(chromium != nullptr);
        const QString tip = chromium->toolTip();
        QVERIFY2(tip.contains(nickname + ": Window Trust Root") && tip.contains("(this CA)"),
                 qPrintable(tip));

        // Cancelled, nothing happens; the question names the CA, the stores
        // and what removing means.
        said = answerRemoval(false);
        QCOMPARE(GeneratorJob::running(), 0);
        QVERIFY2(said.startsWith("Remove the CA \"" + w.ca_subjectu->text() +
                                 "\" from the system store and every browser (NSS) database "
                                 "of your account?"),
                 qPrintable(said));
        QVERIFY2(said.contains("will no longer accept the certificates this CA issued"),
                 qPrintable(said));
        QVERIFY(certutilList(chromiumDb()).contains(nickname));

        answerRemoval(true);
        verifyRunning();
        said = verifyEnded(false);
        QVERIFY2(said.startsWith("The CA was removed from every chosen store"), qPrintable(said));
        QVERIFY2(hasLine("nss " + chromiumDb() + ": removed"), qPrintable(lines().join('\n')));
        for (const QString& db : {chromiumDb(), firefoxDb()})
            QVERIFY2(!certutilList(db).contains(nickname), qPrintable(certutilList(db)));
        QVERIFY(!bundleHoldsCa());
    }

    // A database certutil cannot open is a red line and a red summary; the
    // other stores are still done.
    void aBrokenDatabaseDoesNotStopTheOthers() {
        TMainWindow& w = *window;
        openTab();
        QVERIFY(!verifyEnded(false).isEmpty());
        const QString broken = path("home/.mozilla/firefox/broken.profile");
        QVERIFY(QDir().mkpath(broken));
        QVERIFY(writeFile(broken + "/cert9.db", "this is not an SQLite database\n"));
        QVERIFY(writeFile(path("home/.mozilla/firefox/profiles.ini"),
                          "[Profile0]\nName=t\nIsRelative=1\nPath=t.default\n\n"
                          "[Profile1]\nName=b\nIsRelative=1\nPath=broken.profile\n"));
        click(w.ca_trust_system);
        click(w.ca_trust_java);
        QVERIFY(!w.ca_trust_system->isChecked() && !w.ca_trust_java->isChecked());
        click(w.ca_trust_install);
        verifyRunning();
        const QString said = verifyEnded(true);
        QVERIFY2(said.startsWith("The CA is not trusted everywhere: 1 of 3 stores failed"),
                 qPrintable(said));
        QVERIFY2(hasLine("nss " + broken + ": failed"), qPrintable(lines().join('\n')));
        QVERIFY(lineIsRed("nss " + broken));
        QVERIFY(!lineIsRed("nss " + chromiumDb()));
        QVERIFY(certutilList(chromiumDb()).contains(nickname));
        QVERIFY(certutilList(firefoxDb()).contains(nickname));
        QVERIFY(!bundleHoldsCa()); // the system store was not ticked

        // Cleaned up for what follows; the broken profile fails again.
        answerRemoval(true);
        QVERIFY(verifyEnded(true).startsWith("The CA was not removed everywhere"));
        QVERIFY(!certutilList(chromiumDb()).contains(nickname));
        QVERIFY(QDir(broken).removeRecursively());
    }

    // No store ticked, or no CA in the folder: nothing starts.
    void refusals() {
        TMainWindow& w = *window;
        openTab();
        QVERIFY(!verifyEnded(false).isEmpty());
        for (QCheckBox* box : {w.ca_trust_system, w.ca_trust_nss, w.ca_trust_java})
            box->setChecked(false);
        click(w.ca_trust_install);
        QCOMPARE(GeneratorJob::running(), 0);
        QCOMPARE(verifyEnded(true), QString("Trust stores: tick at least one"));

        // Another folder, without a CA: there is nothing to install or
        // remove, but the stores may still be read.
        w.ca_folderu->setFocus();
        w.ca_folderu->selectAll();
        QTest::keyClicks(w.ca_folderu, path("elsewhere"));
        QTest::keyClick(w.ca_folderu, Qt::Key_Return);
        QVERIFY(!w.ca_trust_install->isEnabled());
        QVERIFY(!w.ca_trust_remove->isEnabled());
        QVERIFY(w.ca_trust_status->isEnabled());
        click(w.ca_trust_nss);
        click(w.ca_trust_status);
        const QString said = verifyEnded(false);
        QVERIFY2(said.startsWith("No CA in this folder"), qPrintable(said));
        QVERIFY2(hasLine("nss " + chromiumDb() + ": 0 local roots"),
                 qPrintable(lines().join('\n')));
    }

    // Not root, with a system store that is not ours to write: the window
    // runs the command line for that store alone through pkexec, says so
    // while it waits, and believes only the bundle. As root, this function
    // runs again as another user.
    void withoutRootTheSystemStoreGoesThroughPkexec() {
        if (geteuid() == 0) {
            const ProcessResult child =
                run_process({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                             QCoreApplication::applicationFilePath().toStdString(),
                             "withoutRootTheSystemStoreGoesThroughPkexec"},
                            {}, std::chrono::seconds(600));
            QVERIFY2(child.ok(), qPrintable(QString::fromStdString(child.out + child.err)));
            QVERIFY2(QString::fromStdString(child.out).contains("Totals: 3 passed, 0 failed"),
                     qPrintable(QString::fromStdString(child.out)));
            return;
        }
        TMainWindow& w = *window;
        openTab();
        QVERIFY(!verifyEnded(false).isEmpty());
        // pkexec stands in: it writes its arguments and waits for a go.
        const QString anchors = path("root-anchors");
        QVERIFY(QDir().mkpath(anchors) && QDir().mkpath(path("bin")));
        QVERIFY(QFile::setPermissions(anchors, QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(writeFile(path("bin/pkexec"),
                          ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + path("pkexec-args") +
                           "'\nfor i in $(seq 600); do [ -e '" + path("go") +
                           "' ] && exit 0; sleep 0.1; done\nexit 1\n")
                              .toUtf8()));
        QVERIFY(writeFile(path("bin/certivane-cli"), "#!/bin/sh\nexit 0\n"));
        for (const char* program : {"bin/pkexec", "bin/certivane-cli"})
            QVERIFY(QFile::setPermissions(path(program),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray pathBefore = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(path("bin")) + ":" + pathBefore);
        qputenv("CERTIVANE_SYSTEM_ANCHORS", QFile::encodeName(anchors));

        click(w.ca_trust_nss);
        click(w.ca_trust_java);
        QVERIFY(w.ca_trust_system->isChecked() && !w.ca_trust_nss->isChecked());
        click(w.ca_trust_install);
        verifyRunning();
        const QString helper = path("bin/certivane-cli");
        const QString command =
            "pkexec " + helper + " trust install --store system --cert " + path("ca/ca.crt");
        QTRY_VERIFY_WITH_TIMEOUT(window->ca_waiting->text().endsWith(command), 60000);
        QVERIFY(!window->ca_waiting->isHidden());
        QVERIFY(writeFile(path("go"), ""));
        const QString said = verifyEnded(true);
        qputenv("PATH", pathBefore);
        qputenv("CERTIVANE_SYSTEM_ANCHORS", QFile::encodeName(path("anchors")));
        QCOMPARE(QString::fromLatin1(fileBytes(path("pkexec-args"))),
                 helper + "\ntrust\ninstall\n--store\nsystem\n--cert\n" + path("ca/ca.crt") + "\n");
        // pkexec said yes, but the bundle does not hold the CA: a failure.
        QVERIFY2(said.startsWith("The CA is not trusted everywhere: 1 of 1 stores failed"),
                 qPrintable(said));
        QVERIFY2(lineOf("system " + anchors + "/").contains(": failed"),
                 qPrintable(lines().join('\n')));
        QVERIFY(lineIsRed("system "));
    }

    // Closing the window while the stores are being changed: the job never
    // reaches the gone window, and ends.
    void closeWhileInstalling() {
        TMainWindow& w = *window;
        openTab();
        QVERIFY(!verifyEnded(false).isEmpty());
        click(w.ca_trust_system);
        click(w.ca_trust_java);
        click(w.ca_trust_install);
        QCOMPARE(GeneratorJob::running(), 1);
        w.close();
        close_test_window(window);
        QTRY_VERIFY_WITH_TIMEOUT(GeneratorJob::running() == 0, kJobTimeout);
        QVERIFY(letGeneratorJobsStop(0));
    }
};

QTEST_MAIN(LocalCaTrustTest)
#include "test_local_ca_trust.moc"
