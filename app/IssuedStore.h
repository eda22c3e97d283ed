#pragma once
// The rows of the Local CA tab's "Issued Certificates", read from the CA's
// store off the user-interface thread (the store may be a server far away
// or a large file) and shown one certificate a row, coloured by how it
// stands.

#include <string>
#include <vector>

#include <QColor>
#include <QThread>

#include "ca/store.h"

class QStandardItemModel;
class QObject;

// Reads every certificate a CA folder's store holds, newest first; rows()
// and error() once it has finished.
class IssuedListThread : public QThread {
    Q_OBJECT

  public:
    IssuedListThread(std::string folder, std::string dbUrl);
    const std::vector<stored_certificate>& rows() const { return rows_; }
    // The store's one-line error; empty when it was read (or there is no CA).
    const QString& error() const { return error_; }

  protected:
    void run() override;

  private:
    std::string folder_;
    std::string dbUrl_;
    std::vector<stored_certificate> rows_;
    QString error_;
};

// Row colours: ending within 30 days, ended, revoked.
inline const QColor kIssuedExpiring(255, 204, 102);
inline const QColor kIssuedExpired(255, 140, 140);
inline const QColor kIssuedRevoked(200, 200, 200);

// The columns, as the table's header names them.
enum IssuedColumn { issuedSerial, issuedNames, issuedNotAfter, issuedDaysLeft, issuedStatus };

// The certificate's DER, on the serial column's items.
inline constexpr int kIssuedDerRole = Qt::UserRole + 1;

// The table's model of the rows at `now`: days left sort as numbers.
QStandardItemModel* issuedModel(const std::vector<stored_certificate>& rows, std::int64_t now,
                                QObject* parent);
