// The window's expiry notification through a stand-in notification service
// on the session bus of its own (the test runs under dbus-run-session): a
// certificate ending within 14 days is named, one ending later is not, and
// with no service running nothing is sent and nothing fails.
#include "ExpiryNotifier.h"
#include "test_window.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "ca/issuance.h"
#include "ca/renew.h"
#include "ca/store.h"

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";

// What a desktop's notification daemon offers, keeping what it was asked.
class StandInNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    QStringList summaries, bodies, applications;

  public slots:
    uint Notify(const QString& application, uint, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap&, int) {
        applications << application;
        summaries << summary;
        bodies << body;
        return static_cast<uint>(bodies.size());
    }
};

} // namespace

class ExpiryNotificationTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void namesWhatEndsWithinFourteenDays();
    void theWindowNotifiesWhenItOpens();
    void nothingIsSentWithoutAService();
    void cleanupTestCase();

  private:
    QTemporaryDir dir_;
    QString ca_;
    StandInNotifications standIn_;
    // The service's own connection: the window's call crosses the bus.
    QDBusConnection bus_{
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-in"))};
};

void ExpiryNotificationTest::initTestCase() {
    QVERIFY2(bus_.isConnected(), "no session bus: run under dbus-run-session");
    QVERIFY(bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &standIn_,
                                QDBusConnection::ExportAllSlots));
    QVERIFY(bus_.registerService(QString::fromLatin1(kService)));

    ca_ = dir_.filePath(QStringLiteral("ca"));
    ca_init_params init;
    init.folder = ca_.toStdString();
    init.key_bits = 0;
    init.curve = keys::EcCurve::p256;
    QVERIFY(ca_init(init).ok());
    opened_store opened = open_store(init.folder, {});
    QVERIFY(opened.status.ok());
    // Each leaf renewed once, which records it: one ending in 10 days, one in 30.
    for (const auto& [name, days] : {std::pair{"soon.test", 10}, std::pair{"later.test", 30}}) {
        ca_issue_params issue;
        issue.folder = init.folder;
        issue.names = {name};
        issue.key_bits = 0;
        issue.curve = keys::EcCurve::p256;
        issue.validity_days = days;
        issue.cert_path = dir_.filePath(QString::fromLatin1(name) + ".crt").toStdString();
        issue.key_path = dir_.filePath(QString::fromLatin1(name) + ".key").toStdString();
        QVERIFY(ca_issue(issue).ok());
        ca_renew_params renew;
        renew.folder = init.folder;
        renew.cert_path = issue.cert_path;
        renew.validity_days = days;
        QVERIFY(ca_renew(renew, *opened.store).outcome.ok());
    }
}

void ExpiryNotificationTest::namesWhatEndsWithinFourteenDays() {
    const qsizetype before = standIn_.bodies.size();
    ExpiryNotifier notifier([this] { return ca_; }, nullptr);
    QSignalSpy scanned(&notifier, &ExpiryNotifier::scanned);
    notifier.check();
    QVERIFY(scanned.wait(60000));
    QCOMPARE(scanned.front().at(1).toBool(), true);
    QTRY_COMPARE(standIn_.bodies.size(), before + 1);
    QCOMPARE(standIn_.applications.back(), QStringLiteral("Certivane"));
    QCOMPARE(standIn_.summaries.back(), QStringLiteral("1 certificate expires within 14 days"));
    QVERIFY2(standIn_.bodies.back().startsWith(QStringLiteral("soon.test (ends ")),
             qPrintable(standIn_.bodies.back()));
    QVERIFY(!standIn_.bodies.back().contains(QStringLiteral("later.test")));
}

void ExpiryNotificationTest::theWindowNotifiesWhenItOpens() {
    const qsizetype before = standIn_.bodies.size();
    qputenv("CERTIVANE_CA_DIR", ca_.toUtf8());
    TMainWindow* window = open_test_window();
    QVERIFY(window->findChild<ExpiryNotifier*>(QStringLiteral("expiryNotifier")) != nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(standIn_.bodies.size(), before + 1, 60000);
    QVERIFY(standIn_.bodies.back().contains(QStringLiteral("soon.test")));
    close_test_window(window);
}

void ExpiryNotificationTest::nothingIsSentWithoutAService() {
    QVERIFY(bus_.unregisterService(QString::fromLatin1(kService)));
    const qsizetype before = standIn_.bodies.size();
    ExpiryNotifier notifier([this] { return ca_; }, nullptr);
    QSignalSpy scanned(&notifier, &ExpiryNotifier::scanned);
    notifier.check();
    QVERIFY(scanned.wait(60000));
    QCOMPARE(scanned.front().at(0).toStringList().size(), 1);
    QCOMPARE(scanned.front().at(1).toBool(), false);
    QTest::qWait(200);
    QCOMPARE(standIn_.bodies.size(), before);
}

void ExpiryNotificationTest::cleanupTestCase() {
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

QTEST_MAIN(ExpiryNotificationTest)
#include "test_expiry_notification.moc"
