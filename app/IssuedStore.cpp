/*
 * Lists a CA's issued certificates for the window's table. IssuedListThread opens the store of the
 * resolved folder off the user-interface thread and keeps either its rows or an error text.
 * issuedModel turns the rows into a read-only five-column model coloured by state, and
 * refreshIssued installs that model when the thread finishes, with a generation counter letting
 * only the latest refresh replace the table. issuedShowClick writes the DER kept on a row to a
 * temporary file and opens it in the Certificate Parser tab.
 */
#include "IssuedStore.h"

#include <QDir>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include "Main.h"
#include "ca/folder.h"
#include "ca/records.h"
#include "ca/show.h"

namespace {

// Store text is in the locale's 8-bit encoding.
QString local(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

QString joinedNames(const stored_certificate& row) {
    QStringList names;
    for (const std::string& name : row.names)
        names << local(name);
    // A row without names shows its subject text instead.
    return names.isEmpty() ? local(row.subject_text) : names.join(QStringLiteral(", "));
}

} // namespace

IssuedListThread::IssuedListThread(std::string folder, std::string dbUrl)
    : folder_(std::move(folder)), dbUrl_(std::move(dbUrl)) {}

void IssuedListThread::run() {
    const std::string folder = resolve_ca_folder(folder_);
    // A folder that resolves to nothing, or has no CA certificate, leaves both rows and error
    // empty, so the table shows no rows and no tooltip.
    if (folder.empty() || !path_exists(ca_folder_file(folder, kCaCertificateName)))
        return;
    const opened_store opened = open_ca_store(folder, dbUrl_);
    store_status listed = opened.status;
    // list is called only on a store that opened; either failure becomes the error text.
    if (listed.ok())
        listed = opened.store->list({}, rows_);
    if (!listed.ok())
        error_ = local(store_message(listed));
}

QStandardItemModel* issuedModel(const std::vector<stored_certificate>& rows, std::int64_t now,
                                QObject* parent) {
    auto* model = new QStandardItemModel(0, 5, parent);
    model->setHorizontalHeaderLabels({QStringLiteral("Serial"), QStringLiteral("Names"),
                                      QStringLiteral("Not after"), QStringLiteral("Days left"),
                                      QStringLiteral("Status")});
    for (const stored_certificate& row : rows) {
        const recorded_state state = state_of(row, now);
        auto* serial = new QStandardItem(local(row.serial));
        // The full DER is kept on the serial cell under kIssuedDerRole, so issuedShowClick can
        // rebuild the certificate without reading the store again.
        serial->setData(QByteArray(reinterpret_cast<const char*>(row.der.data()),
                                   static_cast<qsizetype>(row.der.size())),
                        kIssuedDerRole);
        auto* days = new QStandardItem;
        // Stored as a number rather than text, so sorting orders the days numerically and 9 comes
        // before 10.
        days->setData(static_cast<qlonglong>(days_left(row.not_after, now)), Qt::DisplayRole);
        QList<QStandardItem*> items = {
            serial, new QStandardItem(joinedNames(row)),
            new QStandardItem(local(utc_text(row.not_after).substr(0, 10))), days,
            new QStandardItem(QString::fromLatin1(state_text(state)))};
        for (QStandardItem* item : items) {
            item->setEditable(false);
            if (state == recorded_state::expiring)
                item->setBackground(kIssuedExpiring);
            else if (state == recorded_state::expired)
                item->setBackground(kIssuedExpired);
            else if (state == recorded_state::revoked)
                item->setBackground(kIssuedRevoked);
        }
        model->appendRow(items);
    }
    return model;
}

void TMainWindow::refreshIssued() {
    auto* thread = new IssuedListThread(QFile::encodeName(ca_folderu->text()).toStdString(), {});
    // Each refresh takes a new generation; a thread finishing after a newer refresh has started is
    // ignored, so a slow read cannot overwrite newer rows.
    const int generation = ++issuedGeneration_;
    // The window may go while the thread reads: the connection goes with it.
    connect(thread, &QThread::finished, this, [this, thread, generation] {
        if (generation != issuedGeneration_)
            return;
        issuedShown_ = generation;
        QAbstractItemModel* previous = issuedSource_;
        setIssuedSource(issuedModel(thread->rows(), now_seconds(), this));
        issuedTable->setToolTip(thread->error());
        // The old model is freed only when this window owns it, and only by deleteLater, after the
        // table has switched to the new source.
        if (previous != nullptr && previous->parent() == this)
            previous->deleteLater();
    });
    // Connected after the model slot, so the rows are read before the thread's deletion is queued.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

// The certificate as recorded, written where the Certificate Parser tab can
// open it: it shows what was signed even when the issued files have moved.
void TMainWindow::issuedShowClick() {
    const QModelIndex current = issuedTable->currentIndex();
    if (!current.isValid() || issuedSource_ == nullptr)
        return;
    const QModelIndex row = issuedProxy_->mapToSource(current);
    // The proxy index is mapped back to the source, since the table may be sorted or filtered; the
    // DER is read from the serial column of that row.
    const QModelIndex serial = issuedSource_->index(row.row(), issuedSerial);
    const QByteArray der = serial.data(kIssuedDerRole).toByteArray();
    if (der.isEmpty())
        return;
    stored_certificate recorded;
    for (const char byte : der)
        recorded.der.push_back(static_cast<std::uint8_t>(byte));
    const QString path =
        QDir::temp().filePath(QStringLiteral("certivane-%1.crt").arg(serial.data().toString()));
    // A failed export leaves the current tab as it was.
    if (export_recorded(recorded, QFile::encodeName(path).toStdString()) != 0)
        return;
    TabControl2->setCurrentWidget(Parser);
    openCertificateFile(path);
}
