/*
 * A daily timer, or a direct call to check, starts a worker thread that resolves the CA folder and
 * opens its store only when the folder holds a CA certificate and either a database URL or a store
 * file. The thread then collects one line for each certificate due for renewal within
 * kExpiryNoticeDays that has not yet ended. When it finishes, the notifier copies those lines,
 * schedules the thread's deletion and, if any lines were found, sends them as a single freedesktop
 * notification. The scanned signal then reports the lines and whether the message went out, and
 * the running_ flag keeps at most one scan going at a time.
 */
#include "ExpiryNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>
#include <QVariantMap>

#include "ca/folder.h"
#include "ca/renew.h"
#include "ca/show.h"
#include "ca/store.h"

namespace {

constexpr char kNotifyService[] = "org.freedesktop.Notifications";
constexpr char kNotifyPath[] = "/org/freedesktop/Notifications";

// Returns false without sending when there is no session bus, or when the notification service is
// neither running nor activatable, so the caller reports notified as false.
bool notify(const QStringList& expiring) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    const QStringList activatable = bus.interface()->activatableServiceNames().value();
    if (!bus.interface()->isServiceRegistered(QString::fromLatin1(kNotifyService)).value() &&
        !activatable.contains(QString::fromLatin1(kNotifyService)))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kNotifyService), QString::fromLatin1(kNotifyPath),
        QString::fromLatin1(kNotifyService), QStringLiteral("Notify"));
    // With three lines and 14 days the summary reads "3 certificates expire within 14 days"; a
    // single line takes the singular wording.
    const QString summary =
        expiring.size() == 1
            ? QStringLiteral("1 certificate expires within %1 days").arg(kExpiryNoticeDays)
            : QStringLiteral("%1 certificates expire within %2 days")
                  .arg(expiring.size())
                  .arg(kExpiryNoticeDays);
    // Arguments follow the Notify signature: application name, replaces-id 0 for a new
    // notification, icon name, summary, a body with one certificate per line, no actions, no
    // hints, and a timeout of -1 for the server's default.
    call << QStringLiteral("Certivane") << 0u << QStringLiteral("certivane") << summary
         << expiring.join(QLatin1Char('\n')) << QStringList() << QVariantMap() << -1;
    // The answer (the notification's id) is of no use; waiting for it would
    // hold the window up on a slow service.
    return bus.send(call);
}

} // namespace

ExpiryScanThread::ExpiryScanThread(const QString& folder, QObject* parent)
    : QThread(parent), folder_(folder) {}

void ExpiryScanThread::run() {
    const std::string folder = resolve_ca_folder(folder_.toStdString());
    if (folder.empty() || !path_exists(ca_folder_file(folder, kCaCertificateName)))
        return;
    const std::string url = store_url_for(folder, {});
    // Reading must not make a database where there was none.
    if (url.empty() && !path_exists(ca_folder_file(folder, kStoreFileName)))
        return;
    opened_store opened = open_store(folder, url);
    if (!opened.status.ok())
        return;
    const std::int64_t now = now_seconds();
    std::vector<renewal_candidate> due;
    if (!due_for_renewal(*opened.store, now, kExpiryNoticeDays, due).ok())
        return;
    for (const renewal_candidate& c : due) {
        // A candidate whose end is already earlier than now has ended rather than expiring, and is
        // left out of the notice.
        if (c.row.not_after < now)
            continue;
        QStringList names;
        for (const std::string& name : c.row.names)
            names << QString::fromStdString(name);
        expiring << QStringLiteral("%1 (ends %2)")
                        .arg(names.join(QStringLiteral(", ")),
                             QString::fromStdString(utc_text(c.row.not_after)));
    }
}

ExpiryNotifier::ExpiryNotifier(std::function<QString()> folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), daily_(new QTimer(this)) {
    // 24 × 60 × 60 × 1000 = 86,400,000 ms, one day; the first timeout comes a day after
    // construction, so a check at startup has to be asked for separately.
    daily_->setInterval(24 * 60 * 60 * 1000);
    connect(daily_, &QTimer::timeout, this, &ExpiryNotifier::check);
    daily_->start();
}

// Scans are children of the notifier, so waiting here keeps a thread from still running when
// QObject deletes its children.
ExpiryNotifier::~ExpiryNotifier() {
    for (ExpiryScanThread* scan : findChildren<ExpiryScanThread*>())
        scan->wait();
}

void ExpiryNotifier::check() {
    // A timer tick during a long scan is dropped, not queued.
    if (running_)
        return;
    running_ = true;
    // folder_ is called anew at each start, so a change in the window's field applies to the next
    // scan.
    auto* scan = new ExpiryScanThread(folder_(), this);
    // The receiver lives on the notifier's thread, so this runs there after run has returned, and
    // expiring is read only once the worker is done with it.
    connect(scan, &QThread::finished, this, [this, scan] { finished(scan); });
    scan->start();
}

void ExpiryNotifier::finished(ExpiryScanThread* scan) {
    running_ = false;
    // Copied before deleteLater, since the thread object goes at the next pass of the event loop.
    const QStringList expiring = scan->expiring;
    scan->deleteLater();
    // An empty result sends nothing and reports false.
    const bool sent = !expiring.isEmpty() && notify(expiring);
    emit scanned(expiring, sent);
}
