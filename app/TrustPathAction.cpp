// The viewer's trust path: after "Upload and Parse Cert", and again for the
// host typed beside it ("Check"), the path from the opened certificate to a
// trust anchor, each certificate with its verdict, and the reason when it is
// not trusted. The fields and the signature texts are left as they are.
#include "Main.h"

#include <chrono>
#include <utility>

#include <QColor>
#include <QFile>
#include <QTreeWidgetItem>

#include "QtField.h"
#include "TrustPathJob.h"
#include "base/result_text.h"
#include "jobs/revocation_check.h"
#include "pathval/describe.h"
#include "pathval/inputs.h"
#include "pathval/validate.h"

namespace {

QString qt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The signature label's lime green, the error labels' red.
constexpr FieldColour kTrusted = FieldColour::LimeGreen;
constexpr FieldColour kNotTrusted = FieldColour::Red;

std::string role_text(pathval::Source source) {
    switch (source) {
    case pathval::Source::target:
        return "opened certificate";
    case pathval::Source::untrusted:
        return "intermediate";
    case pathval::Source::anchor:
        return "trust anchor";
    }
    return {};
}

} // namespace

TrustPathJob::TrustPathJob(std::string file, bool check_host, pathval::HostName host,
                           bool check_revocation, std::uint64_t generation)
    : file_(std::move(file)), checkHost_(check_host), host_(std::move(host)),
      checkRevocation_(check_revocation), generation_(generation) {}

void TrustPathJob::run() {
    pathval::InputPaths paths;
    paths.target = file_;
    pathval::LoadedInputs inputs;
    std::string fault_path;
    if (const std::int32_t rc = pathval::load_inputs(paths, &inputs, &fault_path); rc != 0) {
        outcome_.fault = std::string(result_text(rc));
        return;
    }
    pathval::Options options;
    options.at = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    options.check_host = checkHost_;
    options.host = host_;
    options.purpose = pathval::default_purpose(checkHost_);
    // The window answers whether a browser accepts the certificate.
    options.profile = pathval::Profile::webpki;
    // The same check as `verify --check-revocation`, without requiring an
    // answer: the window shows what each certificate's sources said.
    revocation_check revocation;
    const pathval::Verdict v =
        checkRevocation_ ? validate_with_revocation(inputs, options, true, false, &revocation)
                         : pathval::validate_loaded(inputs, options);
    outcome_.revocation_checked = checkRevocation_;
    outcome_.trusted = v.trusted();
    outcome_.verdict = v.trusted() ? (checkHost_ ? "Trusted for " + host_.text : "Trusted")
                                   : "Not trusted: " + v.reason;
    for (std::size_t k = 0; k < v.path.size(); ++k) {
        const pathval::PathEntry& e = v.path[k];
        const x509::Certificate& c = *e.cert;
        TrustPathRow row{pathval::name_text(c, c.subject),
                         role_text(e.source),
                         e.verdict,
                         "SHA-256 " + pathval::fingerprint_text(c) + "\nvalid " +
                             pathval::time_text(c.not_before) + " to " +
                             pathval::time_text(c.not_after),
                         e.code == 0 && e.verdict != "not checked",
                         {},
                         false};
        // An anchor is trusted as it is: nobody above it could revoke it.
        if (checkRevocation_ && k + 1 < v.path.size()) {
            const pathval::RevocationFinding found =
                path_revocation_status(c, *v.path[k + 1].cert, revocation, options.at);
            row.revocation = revocation_status_text(found);
            row.revoked = found.state == pathval::RevocationState::revoked;
        }
        outcome_.rows.push_back(std::move(row));
    }
}

void TMainWindow::clearTrustPath() {
    // A job still running reports to nobody.
    ++trustPathGeneration_;
    trust_pathu->clear();
    trust_verdictu->clear();
}

void TMainWindow::check_hostBtnClick() {
    startTrustPath();
}

// Ticked or not, the path is shown again for the file open, if any.
void TMainWindow::check_revocationuClick() {
    if (!upload_fileu->text().isEmpty())
        startTrustPath();
}

void TMainWindow::startTrustPath() {
    clearTrustPath();
    const QString file = upload_fileu->text();
    if (file.isEmpty()) {
        trust_verdictu->setText(QStringLiteral("Open a certificate first"));
        qtfield::paint(trust_verdictu, QPalette::WindowText, FieldColour::Plain);
        return;
    }
    pathval::HostName host;
    const QString typed = host_nameu->text().trimmed();
    if (!typed.isEmpty() && pathval::parse_host(typed.toStdString(), &host) != 0) {
        trust_verdictu->setText(
            QStringLiteral("Host name: '%1' is not a host name or IP address").arg(typed));
        qtfield::paint(trust_verdictu, QPalette::WindowText, kNotTrusted);
        return;
    }
    trust_verdictu->setText(QStringLiteral("Checking the path…"));
    qtfield::paint(trust_verdictu, QPalette::WindowText, FieldColour::Plain);
    auto* job =
        new TrustPathJob(QFile::encodeName(file).toStdString(), !typed.isEmpty(), std::move(host),
                         check_revocationu->isChecked(), trustPathGeneration_);
    // Shown only if nothing newer started meanwhile; a closed window gets nothing.
    connect(job, &QThread::finished, this, [this, job] {
        if (job->generation() == trustPathGeneration_)
            showTrustPath(job->outcome());
    });
    connect(job, &QThread::finished, job, &QObject::deleteLater);
    job->start();
}

void TMainWindow::showTrustPath(const TrustPathOutcome& outcome) {
    trust_pathu->clear();
    if (!outcome.fault.empty()) {
        trust_verdictu->setText(QStringLiteral("Error : ") + qt(outcome.fault));
        qtfield::paint(trust_verdictu, QPalette::WindowText, kNotTrusted);
        return;
    }
    trust_pathu->setColumnHidden(2, !outcome.revocation_checked);
    for (const TrustPathRow& row : outcome.rows) {
        auto* item = new QTreeWidgetItem(trust_pathu,
                                         {qt(row.subject), qt(row.verdict), qt(row.revocation)});
        item->setToolTip(2, qt(row.revocation));
        if (!row.revocation.empty() && row.revocation.rfind("unknown", 0) != 0)
            item->setForeground(
                2, QColor::fromRgba(static_cast<QRgb>(row.revoked ? kNotTrusted : kTrusted)));
        const QString tip = qt(row.role + "\n" + row.details);
        item->setToolTip(0, tip);
        item->setToolTip(1, qt(row.verdict));
        if (row.verdict != "not checked")
            item->setForeground(
                1, QColor::fromRgba(static_cast<QRgb>(row.ok ? kTrusted : kNotTrusted)));
    }
    // Names on the left, verdicts (and revocation) in the rest; long texts wrap.
    const int width = trust_pathu->viewport()->width();
    trust_pathu->setColumnWidth(0, outcome.revocation_checked ? width * 2 / 5 : width * 11 / 20);
    if (outcome.revocation_checked)
        trust_pathu->setColumnWidth(1, width * 3 / 10);
    trust_verdictu->setText(qt(outcome.verdict));
    qtfield::paint(trust_verdictu, QPalette::WindowText, outcome.trusted ? kTrusted : kNotTrusted);
}
