// The window's renewals: "Renew" on a row of the Local CA tab's issued
// certificates, run on a worker thread, and the expiry notification started
// with the window.

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QThread>
#include <QTimer>

#include "ExpiryNotifier.h"
#include "Main.h"
#include "StatusLine.h"
#include "base/result_text.h"
#include "ca/renew.h"
#include "ca/store.h"

namespace {

// Renews one issued certificate off the user-interface thread. run fills ok and text, and the
// window reads them in its finished handler.
class RenewThread : public QThread {
  public:
    RenewThread(const QString& folder, const QString& serial, QObject* parent)
        : QThread(parent), folder_(folder.toStdString()), serial_(serial.toStdString()) {}
    bool ok = false;
    QString text;

  protected:
    void run() override {
        // The folder is resolved before the store is opened and the renewal parameters are built,
        // so both use the same resolved path.
        const std::string folder = resolve_ca_folder(folder_);
        opened_store opened = open_store(folder, store_url_for(folder, {}));
        if (!opened.status.ok()) {
            // When the store cannot be opened, ok stays false and text carries the store's
            // message.
            text = QString::fromStdString(store_message(opened.status));
            return;
        }
        ca_renew_params params;
        params.folder = folder;
        params.serial = serial_;
        params.made_by = "window";
        const ca_renew_outcome done = ca_renew(params, *opened.store);
        ok = done.outcome.ok();
        // On success the text names both serials and the new file, e.g. "Renewed 0A (serial 0B):
        // /ca/issued/0B.crt".
        if (ok) {
            text =
                QStringLiteral("Renewed %1 (serial %2): %3")
                    .arg(QString::fromStdString(serial_), QString::fromStdString(done.new_serial),
                         QString::fromStdString(done.outcome.certificate_path));
            return;
        }
        // The failing subject is prefixed only when the core gives one; otherwise the text is just
        // the result code's wording.
        const std::string subject = done.outcome.subject;
        text = QString::fromStdString((subject.empty() ? "" : subject + ": ") +
                                      std::string(result_text(done.outcome.code)));
    }

  private:
    std::string folder_;
    std::string serial_;
};

// The serial of the row selected in the table: the column headed "Serial".
QString selectedSerial(const QAbstractItemView& table) {
    // Without a model or a selection model there is no row to read, so the result is empty.
    const QAbstractItemModel* model = table.model();
    if (model == nullptr || table.selectionModel() == nullptr)
        return {};
    const QModelIndexList rows = table.selectionModel()->selectedRows();
    // The first selected row is used, or the current index when no whole row is selected.
    const QModelIndex current = rows.isEmpty() ? table.currentIndex() : rows.front();
    if (!current.isValid())
        return {};
    // Finds the column whose header reads "Serial" in any letter case; if no column is headed so,
    // the result is empty.
    for (int column = 0; column < model->columnCount(); ++column)
        if (model->headerData(column, Qt::Horizontal)
                .toString()
                .compare(QStringLiteral("Serial"), Qt::CaseInsensitive) == 0)
            return model->index(current.row(), column).data().toString();
    return {};
}

} // namespace

void TMainWindow::setUpRenewals() {
    // The notifier is given a function rather than the text, so each check reads the CA folder
    // field as it is at that moment.
    auto* notifier = new ExpiryNotifier([this] { return ca_folderu->text(); }, this);
    notifier->setObjectName(QStringLiteral("expiryNotifier"));
    // A zero-delay single shot puts the first check off until the event loop is running.
    QTimer::singleShot(0, notifier, &ExpiryNotifier::check);
}

void TMainWindow::issuedRenewClick() {
    const QString serial = selectedSerial(*issuedTable);
    // With no serial found, nothing is started and the status line is left unchanged.
    if (serial.isEmpty())
        return;
    showCaRunning(*this, QStringLiteral("Renewing %1...").arg(serial));
    auto* job = new RenewThread(ca_folderu->text(), serial, this);
    // The handler has the window as its context, so it runs on the user-interface thread after run
    // has finished. It reads the job's results, schedules the job's deletion and refreshes the
    // tab's state.
    connect(job, &QThread::finished, this, [this, job] {
        showCaReport(*this, !job->ok, job->text);
        job->deleteLater();
        refreshCaState();
    });
    job->start();
}
