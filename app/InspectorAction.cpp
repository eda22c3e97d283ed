// The details beside the viewer's fields: a tree of the whole certificate
// record (every extension decoded, fingerprints, serial, validity) with a
// copy action for each value, the certificates of a bundle to pick from,
// and whether TLS clients will accept the certificate as a server
// certificate. Everything shown is the inspector's text (inspect/); this
// file only places it.
#include "Main.h"

#include <ctime>

#include <QAction>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "der/cert_view.h"
#include "inspect/acceptance.h"
#include "inspect/details.h"
#include "inspect/open_file.h"

// Shared by the viewer methods: the last opened file and the time taken when it was opened, so
// every certificate of a bundle is judged against the same moment.
struct InspectorState {
    inspect::OpenedFile file;
    std::int64_t now = 0;
};

namespace {

// Inspector text is UTF-8; passing the length keeps any embedded null bytes.
QString qt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Builds the tree recursively. With a null parent a node becomes a top-level item of tree,
// otherwise a child of parent. Column 0 holds the label and column 1 the value, repeated as a
// tooltip for values too long to show.
void addNodes(QTreeWidgetItem* parent, QTreeWidget* tree,
              const std::vector<inspect::DetailNode>& nodes) {
    for (const inspect::DetailNode& node : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, qt(node.label));
        item->setText(1, qt(node.value));
        item->setToolTip(1, qt(node.value));
        if (node.malformed) {
            // What the reader kept undecoded stands out from what it read.
            item->setForeground(0, QColor(255, 0, 0));
            item->setForeground(1, QColor(255, 0, 0));
        }
        addNodes(item, tree, node.children);
    }
}

// Green, orange and red for pass, warn and fail; the default QColor after the switch covers a
// value outside the enumeration.
QColor verdictColour(inspect::RuleVerdict verdict) {
    switch (verdict) {
    case inspect::RuleVerdict::pass:
        return QColor(0, 128, 0);
    case inspect::RuleVerdict::warn:
        return QColor(200, 120, 0);
    case inspect::RuleVerdict::fail:
        return QColor(255, 0, 0);
    }
    return {};
}

// The first local file among the dragged URLs, or nothing.
QString droppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls())
        return {};
    // Non-local URLs, such as web links, are passed over, so a drag carrying only those is not
    // accepted.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    return {};
}

} // namespace

// Creates the state before any file can be opened. The copy action sits on the tree with a widget
// shortcut, so the standard Copy key copies a value only while the tree has focus and leaves Copy
// to the edits elsewhere.
void TMainWindow::setUpDetails() {
    inspector_ = std::make_shared<InspectorState>();
    details_treeu->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    acceptance_listu->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    copyValueAction_ = new QAction(QStringLiteral("Copy Value"), details_treeu);
    copyValueAction_->setObjectName(QStringLiteral("copyValueAction"));
    copyValueAction_->setShortcut(QKeySequence::Copy);
    copyValueAction_->setShortcutContext(Qt::WidgetShortcut);
    copyValueAction_->setEnabled(false);
    details_treeu->addAction(copyValueAction_);
    connect(copyValueAction_, &QAction::triggered, this, &TMainWindow::copy_valueBtnClick);
    // The button and the action follow the current item, so both stay off while nothing is
    // selected.
    connect(details_treeu, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        copy_valueBtn->setEnabled(item != nullptr);
        copyValueAction_->setEnabled(item != nullptr);
    });
}

// Returns the viewer to its no-file state; the bundle list is emptied under a signal blocker so
// that clearing it emits no row change.
void TMainWindow::clearDetails() {
    inspector_->file = inspect::OpenedFile{};
    {
        const QSignalBlocker quiet(bundle_listu);
        bundle_listu->clear();
    }
    bundle_listu->setVisible(false);
    details_treeu->clear();
    acceptance_listu->clear();
    acceptance_verdictu->clear();
    copy_valueBtn->setEnabled(false);
    copyValueAction_->setEnabled(false);
}

// Returns false, adding nothing, when the inspector cannot open the file. A request shows only its
// detail tree and a fixed verdict text, with no acceptance rows; a certificate file shows its
// first certificate.
bool TMainWindow::openDetails(const QString& fileName) {
    InspectorState& state = *inspector_;
    // Shown as readable: a malformed extension or key is a red row, not a
    // certificate hidden.
    if (inspect::open_file(QFile::encodeName(fileName).toStdString(), &state.file,
                           x509::Reading::readable) != 0)
        return false;
    state.now = std::time(nullptr);
    if (state.file.is_request) {
        addNodes(nullptr, details_treeu, inspect::request_details(state.file.request));
        details_treeu->expandToDepth(0);
        acceptance_verdictu->setText(
            QStringLiteral("A certificate request: clients judge the certificate a CA makes "
                           "from it"));
        return true;
    }
    const std::vector<x509::Certificate>& certs = state.file.certificates;
    // A single certificate keeps the list hidden. With more, rows are numbered from 1, so certs[1]
    // reads "2. caption". Row 0 is selected with signals blocked, leaving showCertificate below as
    // the only display call.
    if (certs.size() > 1) {
        const QSignalBlocker quiet(bundle_listu);
        for (std::size_t i = 0; i < certs.size(); ++i)
            bundle_listu->addItem(QStringLiteral("%1. %2").arg(i + 1).arg(
                qt(inspect::certificate_caption(certs[i]))));
        bundle_listu->setCurrentRow(0);
        bundle_listu->setVisible(true);
    }
    showCertificate(0);
    return true;
}

// Ignores -1, as when the list is cleared, and any row beyond the certificates; the viewer's edits
// and parse error are reset before the chosen certificate is shown.
void TMainWindow::bundle_listuChange(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= inspector_->file.certificates.size())
        return;
    initializeEdit();
    cert_parse_err->setText(QString());
    showCertificate(row);
}

void TMainWindow::showCertificate(int index) {
    const InspectorState& state = *inspector_;
    // at() throws on an index beyond the list instead of reading past it.
    const x509::Certificate& cert = state.file.certificates.at(static_cast<std::size_t>(index));
    details_treeu->clear();
    acceptance_listu->clear();
    addNodes(nullptr, details_treeu, inspect::certificate_details(cert, state.now));
    details_treeu->expandToDepth(0);

    // The acceptance rules judge, so they take a record only as the strict
    // reader would: a certificate with a defect is refused, with the reason.
    const std::vector<std::string> defects = inspect::certificate_defect_lines(cert);
    // Only the first defect line is named in the verdict; the rules are not run and the acceptance
    // list stays empty.
    if (!defects.empty()) {
        acceptance_verdictu->setText(
            QStringLiteral("Clients refuse this certificate: %1").arg(qt(defects.front())));
        QPalette palette = acceptance_verdictu->palette();
        palette.setColor(QPalette::WindowText, verdictColour(inspect::RuleVerdict::fail));
        acceptance_verdictu->setPalette(palette);
        showViewerFields(CertView{cert.der.data(), cert.der.size()});
        return;
    }
    const std::vector<inspect::RuleResult> results = inspect::check_certificate(cert, state.now);
    // The verdict colour follows the worst result: any fail makes it red, otherwise any warn
    // orange, otherwise green, so five passes and one warn give orange.
    const bool failed = inspect::count_verdicts(results, inspect::RuleVerdict::fail) != 0;
    const bool warned = inspect::count_verdicts(results, inspect::RuleVerdict::warn) != 0;
    acceptance_verdictu->setText(qt(inspect::acceptance_summary(results)));
    QPalette palette = acceptance_verdictu->palette();
    palette.setColor(QPalette::WindowText, verdictColour(failed   ? inspect::RuleVerdict::fail
                                                         : warned ? inspect::RuleVerdict::warn
                                                                  : inspect::RuleVerdict::pass));
    acceptance_verdictu->setPalette(palette);
    // One row per rule result: its title, "verdict: detail" in the verdict's colour, and who
    // enforces it, with the rule's id kept under UserRole in column 0; each cell repeats as a
    // tooltip for truncated text.
    for (const inspect::RuleResult& r : results) {
        auto* item = new QTreeWidgetItem(acceptance_listu);
        item->setText(0, qt(std::string(r.rule->title)));
        item->setText(1, qt(std::string(inspect::verdict_name(r.verdict)) + ": " + r.detail));
        item->setText(2, qt(std::string(r.rule->enforced_by)));
        item->setData(0, Qt::UserRole, qt(std::string(r.rule->id)));
        item->setForeground(1, verdictColour(r.verdict));
        for (int column = 0; column < 3; ++column)
            item->setToolTip(column, item->text(column));
    }

    // The viewer's own fields and signature step, from the same bytes.
    showViewerFields(CertView{cert.der.data(), cert.der.size()});
}

void TMainWindow::copy_valueBtnClick() {
    const QTreeWidgetItem* item = details_treeu->currentItem();
    if (item == nullptr)
        return;
    // A heading without a value copies its label.
    QGuiApplication::clipboard()->setText(item->text(1).isEmpty() ? item->text(0) : item->text(1));
}

// Accepts only drags that carry a local file, so the cursor refuses any other drop.
void TMainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TMainWindow::dropEvent(QDropEvent* event) {
    const QString file = droppedFile(event->mimeData());
    if (file.isEmpty())
        return;
    event->acceptProposedAction();
    // A drop switches to the parser tab before opening, whichever tab was showing.
    TabControl2->setCurrentWidget(Parser);
    openCertificateFile(file);
}

void TMainWindow::openFromCommandLine(const QString& argument) {
    TabControl2->setCurrentWidget(Parser);
    // The argument is made absolute against the current directory, so a relative path given on the
    // command line still names the right file.
    openCertificateFile(QFileInfo(argument).absoluteFilePath());
}
