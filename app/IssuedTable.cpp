// The Local CA tab's "Issued Certificates": the certificates the CA issued,
// behind a filter, with the actions on one of them in the row's context
// menu. The rows come from the CA's certificate store through
// setIssuedSource(); until the store is given the table stays empty and the
// actions are shown, disabled, so that the tab already has its final shape.
#include <QHeaderView>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include "CompactTableView.h"
#include "Main.h"

namespace {

const char* const waitingForStore = "Needs the CA's certificate store";
const char* const waitingForRow = "Right-click a certificate of the list";

} // namespace

QSize CompactTableView::sizeHint() const {
    constexpr int rows = 4;
    const int frame = 2 * frameWidth();
    return {QTableView::sizeHint().width(), horizontalHeader()->sizeHint().height() +
                                                rows * verticalHeader()->defaultSectionSize() +
                                                frame};
}

void TMainWindow::setUpIssuedTable() {
    auto* empty = new QStandardItemModel(0, 5, this);
    empty->setHorizontalHeaderLabels({QStringLiteral("Serial"), QStringLiteral("Names"),
                                      QStringLiteral("Not after"), QStringLiteral("Days left"),
                                      QStringLiteral("Status")});
    issuedProxy_ = new QSortFilterProxyModel(this);
    issuedProxy_->setFilterKeyColumn(-1);
    issuedProxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    issuedProxy_->setSortCaseSensitivity(Qt::CaseInsensitive);
    issuedProxy_->setSourceModel(empty);
    issuedTable->setModel(issuedProxy_);
    issuedTable->verticalHeader()->hide();
    // The names take what the other columns leave.
    issuedTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    issuedTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    connect(issuedFilter, &QLineEdit::textChanged, issuedProxy_,
            &QSortFilterProxyModel::setFilterFixedString);
    connect(issuedTable, &QWidget::customContextMenuRequested, this,
            &TMainWindow::issuedTableContextMenu);
    connect(issuedTable, &QAbstractItemView::doubleClicked, this, &TMainWindow::issuedShowClick);
}

void TMainWindow::setIssuedSource(QAbstractItemModel* source) {
    issuedSource_ = source;
    issuedProxy_->setSourceModel(source);
}

QMenu* TMainWindow::issuedTableMenu(int row) {
    auto* menu = new QMenu(issuedTable);
    menu->setToolTipsVisible(true);
    // An empty store (a folder with no CA yet among them) offers no row to
    // act on, however the menu was asked for.
    const bool usable = issuedSource_ != nullptr && row >= 0 && row < issuedProxy_->rowCount();
    const auto add = [&](const QString& text, void (TMainWindow::*slot)()) {
        QAction* action = menu->addAction(text, this, slot);
        action->setEnabled(usable);
        if (!usable)
            action->setToolTip(
                QString::fromLatin1(issuedSource_ == nullptr ? waitingForStore : waitingForRow));
    };
    add(QStringLiteral("&Show"), &TMainWindow::issuedShowClick);
    add(QStringLiteral("&Export PKCS#12..."), &TMainWindow::issuedExportClick);
    add(QStringLiteral("&Revoke..."), &TMainWindow::issuedRevokeClick);
    add(QStringLiteral("Re&new"), &TMainWindow::issuedRenewClick);
    return menu;
}

void TMainWindow::issuedTableContextMenu(const QPoint& at) {
    const QModelIndex index = issuedTable->indexAt(at);
    if (index.isValid())
        issuedTable->selectRow(index.row());
    QMenu* menu = issuedTableMenu(index.isValid() ? index.row() : -1);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(issuedTable->viewport()->mapToGlobal(at));
}

// issuedShowClick: IssuedStore.cpp.

// The store's step: the export dialog for the row's certificate and key.
void TMainWindow::issuedExportClick() {}

// The store's step: ask, naming the certificate and what revoking means for
// its users, then record the revocation.
void TMainWindow::issuedRevokeClick() {}

// A new certificate with the same names in place of the row's: RenewAction.cpp.
