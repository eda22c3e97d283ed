// The viewer's "Check revocation" on the real window, against a `serve` the
// test starts on a free loopback port for a CA made by the command line: a
// revoked leaf shows revoked with its reason, a good one good, and with the
// tick off the server hears nothing.
#include "Main.h"
#include "support/qt_process.h"
#include "support/temp_folder.h"
#include "test_window.h"
#include "trust_path_driver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

class RevocationCheckTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString previousDirectory;
    // This is the path of the command-line tool under test; initTestCase fails if it is unset.
    QString cli = qEnvironmentVariable("CERTIVANE_CLI");
    QString caDir, log;
    std::unique_ptr<Process> serve;
    TMainWindow* window = nullptr;

    bool run(const QStringList& arguments) { return runOracle(qPrintable(cli), arguments).ok(); }

    // Returns an empty string when the tool fails, so the caller can check with isEmpty. The ECDSA
    // leaf is issued by the CA in caDir.
    QString issue(const QString& name) {
        const QString cert = dir.filePath(name + ".crt");
        return run({"issue", name, "--ca-dir", caDir, "--ecdsa", "--key-out",
                    dir.filePath(name + ".key"), "--cert-out", cert})
                   ? cert
                   : QString();
    }

    void open(const QString& path) { open_in_viewer(window, path); }
    QString verdict() { return trust_verdict(window, 30000); }
    QStringList column(int c) { return trust_column(window, c); }

    // The requests the server logged so far.
    int requests() {
        // Counts one request per log line. Returns -1 if the log can't be read, which the first
        // test rejects.
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        return static_cast<int>(f.readAll().count('\n'));
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(!cli.isEmpty());
        caDir = dir.filePath("ca");
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(free_port());
        QVERIFY(run({"ca", "init", "--ca-dir", caDir, "--ecdsa", "--cn", "Window Revocation CA",
                     "--crl-url", base + "/crl", "--ocsp-url", base + "/ocsp"}));
        QVERIFY(!issue("good.test").isEmpty());
        QVERIFY(!issue("gone.test").isEmpty());
        QVERIFY(run({"revoke", dir.filePath("gone.test.crt"), "--reason", "keyCompromise",
                     "--ca-dir", caDir}));
        // The server's log of requests goes to a file the test reads.
        log = dir.filePath("serve.log");
        // exec replaces the shell, so stop() reaches serve itself. The paths are passed as quoted
        // positional arguments ($0 to $3), so spaces survive. Only stderr, the request log, goes
        // to the file, and stdout stays readable for "Serving".
        serve = std::make_unique<Process>(std::vector<std::string>{
            "/bin/sh", "-c", "exec \"$0\" serve --listen \"$1\" --ca-dir \"$2\" 2>\"$3\"",
            cli.toStdString(), base.mid(7).toStdString(), caDir.toStdString(), log.toStdString()});
        QVERIFY(serve->wait_for_output("Serving", std::chrono::seconds(30)));
        // The CA is an anchor of the window's RootCA folder.
        previousDirectory = QDir::currentPath();
        QVERIFY(QDir(dir.path()).mkpath("RootCA"));
        QVERIFY(QFile::copy(caDir + "/ca.crt", dir.filePath("RootCA/Window Revocation CA.crt")));
        QVERIFY(QDir::setCurrent(dir.path()));
    }

    void cleanupTestCase() {
        QDir::setCurrent(previousDirectory);
        if (serve)
            serve->stop();
    }

    void init() {
        window = open_test_window();
        window->TabControl2->setCurrentWidget(window->Parser);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanup() { close_test_window(window); }

    // With the box unticked, the revoked leaf still reads Trusted: the status column is hidden and
    // blank for both rows, the leaf and the anchor, and the log gains no lines.
    void offByDefaultNothingGoesToTheNetwork() {
        QVERIFY(!window->check_revocationu->isChecked());
        const int before = requests();
        QVERIFY(before >= 0);
        open(dir.filePath("gone.test.crt"));
        QCOMPARE(verdict(), QStringLiteral("Trusted"));
        QVERIFY(window->trust_pathu->isColumnHidden(2));
        QCOMPARE(column(2), (QStringList{"", ""}));
        QCOMPARE(requests(), before);
    }

    void aRevokedLeafShowsItsReasonAGoodOneGood() {
        open(dir.filePath("gone.test.crt"));
        QCOMPARE(verdict(), QStringLiteral("Trusted"));
        // Ticking it checks the file open again, asking the server.
        QTest::mouseClick(window->check_revocationu, Qt::LeftButton);
        QVERIFY(window->check_revocationu->isChecked());
        const QString revoked = verdict();
        // The revocation date sits between a fixed prefix and a fixed suffix, so only the two ends
        // are compared.
        QVERIFY2(revoked.startsWith("Not trusted: revoked on ") &&
                     revoked.endsWith(" (keyCompromise) (CN=gone.test)"),
                 qPrintable(revoked));
        QVERIFY(!window->trust_pathu->isColumnHidden(2));
        const QStringList states = column(2);
        QCOMPARE(states.size(), 2);
        QVERIFY2(states[0].startsWith("revoked on ") && states[0].endsWith("(keyCompromise)"),
                 qPrintable(states[0]));
        QCOMPARE(states[1], QString()); // the anchor
        // Revoked is drawn in pure red, and good, below, in (50, 205, 50).
        QCOMPARE(window->trust_pathu->topLevelItem(0)->foreground(2).color(), QColor(255, 0, 0));
        QVERIFY(requests() > 0);

        open(dir.filePath("good.test.crt"));
        QCOMPARE(verdict(), QStringLiteral("Trusted"));
        QVERIFY2(column(2).value(0).startsWith("good"), qPrintable(column(2).value(0)));
        QCOMPARE(window->trust_pathu->topLevelItem(0)->foreground(2).color(), QColor(50, 205, 50));
    }
};

QTEST_MAIN(RevocationCheckTest)
#include "test_revocation_check.moc"
