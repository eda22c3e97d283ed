#pragma once
// The desktop notification of certificates about to expire: when the window
// opens and once a day while it stays open, the local CA's store is read on
// a worker thread and the certificates that end within 14 days (and are not
// renewed yet) are named in one freedesktop notification over D-Bus. With
// no session bus or no notification service nothing is shown, and nothing
// complains.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>

class QTimer;

// Days ahead that a certificate's end is announced.
inline constexpr int kExpiryNoticeDays = 14;

class ExpiryScanThread : public QThread {
    Q_OBJECT
  public:
    ExpiryScanThread(const QString& folder, QObject* parent);
    // One line per certificate: "names (ends DATE)".
    QStringList expiring;

  protected:
    void run() override;

  private:
    QString folder_;
};

class ExpiryNotifier : public QObject {
    Q_OBJECT
  public:
    // `folder` names the CA folder each time a scan starts (the window's field).
    ExpiryNotifier(std::function<QString()> folder, QObject* parent);
    // A scan still running is waited for: it reads, never writes.
    ~ExpiryNotifier() override;
    // Reads the store and notifies, unless a scan is running already.
    void check();

  signals:
    // A scan finished: what it found, and whether a notification went out.
    void scanned(const QStringList& expiring, bool notified);

  private:
    void finished(ExpiryScanThread* scan);

    std::function<QString()> folder_;
    QTimer* daily_ = nullptr;
    bool running_ = false;
};
