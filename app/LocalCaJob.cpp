/*
 * Runs one of the Local CA tab's three core jobs (create, issue or sign), chosen by which
 * alternative the Params variant holds, and reports back to the window. The constructor points the
 * params' cancel flag at the shared job link's flag, then launches the job. Execute() runs the
 * core call off the user-interface thread, stops if the window has gone, and otherwise turns the
 * outcome into a CaReport with caReport(). It then hands the report, the files made and the CA
 * certificate's path to the window in one synchronized call.
 */
#include "LocalCaJob.h"

#include <QFile>

#include "Main.h"
#include "StatusLine.h"
#include "base/result_text.h"

namespace {

QString local(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// The window names the inputs by their rows, where the command line names
// its options.
QString subjectText(const ca_outcome& outcome) {
    switch (outcome.field) {
    case ca_field::days:
        return QStringLiteral("Validity (days)");
    case ca_field::key_bits:
        return QStringLiteral("Key length");
    case ca_field::common_name:
        return QStringLiteral("Common name");
    case ca_field::organization:
        return QStringLiteral("Organization");
    case ca_field::names:
        return QStringLiteral("Names");
    case ca_field::folder:
        return QStringLiteral("CA folder");
    case ca_field::scheme:
        return QStringLiteral("Signature");
    case ca_field::none:
        break;
    }
    // Only reached for ca_field::none; the outcome's own subject may be empty, in which case
    // caReport() names the stage instead.
    return local(outcome.subject);
}

QString validUntil(const ca_outcome& outcome) {
    QString text = QStringLiteral(", valid until ") + local(utc_text(outcome.not_after));
    // The core reports a clipped validity when the requested end lay past the CA's own expiry.
    if (outcome.validity_clipped)
        text += QStringLiteral(" (shortened: the CA itself expires then)");
    return text;
}

} // namespace

LocalCaJob::LocalCaJob(Params params) : params_(std::move(params)) {
    // Every alternative has a cancel pointer; the window's destructor sets this flag, so a running
    // core job can stop before its next file.
    std::visit([this](auto& p) { p.cancel = &link_->cancel; }, params_);
    launch(false);
}

LocalCaJob::~LocalCaJob() = default;

void LocalCaJob::Execute() {
    const ca_outcome outcome = std::visit(
        [](const auto& p) -> ca_outcome {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, ca_init_params>)
                return ca_init(p);
            else if constexpr (std::is_same_v<P, ca_issue_params>)
                return ca_issue(p);
            else
                return ca_sign(p);
        },
        params_);
    // A closed window gets no report, and nothing after this line runs.
    if (windowClosed())
        return;
    const CaReport report = caReport(params_, outcome);
    // A certificate made here can be exported with its key and the CA's
    // certificate, the one from the folder it was issued from.
    const bool made = outcome.ok() && !std::holds_alternative<ca_init_params>(params_);
    const QString certificate = QFile::decodeName(outcome.certificate_path.c_str());
    const QString key = QFile::decodeName(outcome.key_path.c_str());
    // Each of the three params types has a folder, so the generic lambda reads it whichever is
    // held.
    const std::string folder = std::visit([](const auto& p) { return p.folder; }, params_);
    // For a folder "/srv/ca", the path is "/srv/ca/" followed by kCaCertificateName; a job run on
    // a folder with no CA still builds this path, but it is only remembered when a certificate was
    // made.
    const QString caCertificate = QFile::decodeName((folder + '/' + kCaCertificateName).c_str());
    // One call: the outcome, the folder's state, then the inputs, so that a
    // new click cannot start before this job has reported.
    synchronize([report, made, certificate, key, caCertificate](TMainWindow& w) {
        showCaReport(w, report.error, report.text);
        if (made)
            w.rememberCaIssued(certificate, key, caCertificate);
        w.refreshCaState();
        w.enableCaInputs(true);
    });
}

CaReport caReport(const LocalCaJob::Params& params, const ca_outcome& outcome) {
    if (!outcome.ok()) {
        if (outcome.stage == ca_stage::cancelled)
            return {true, QStringLiteral("Stopped before any file was written")};
        QString text = subjectText(outcome);
        // For example, a key-generation failure with no field and no subject reads "Key
        // generation: " followed by the result text.
        if (text.isEmpty())
            text = outcome.stage == ca_stage::key_generation ? QStringLiteral("Key generation")
                                                             : QStringLiteral("Signature");
        text += QStringLiteral(": ") + QString::fromUtf8(result_text(outcome.code));
        // Signed and recorded before the files failed: it can be written again.
        if (!outcome.serial.empty())
            text += QStringLiteral(". The certificate is recorded with serial ") +
                    local(outcome.serial) + QStringLiteral(" under Issued Certificates");
        return {true, text};
    }
    QString text;
    if (std::holds_alternative<ca_init_params>(params))
        text = QStringLiteral("Local CA created: ") + local(outcome.certificate_path) +
               QStringLiteral(". Trust it on this machine, then issue certificates.");
    else if (std::holds_alternative<ca_issue_params>(params))
        text = QStringLiteral("Certificate issued: ") + local(outcome.certificate_path) +
               QStringLiteral(" with its key ") + local(outcome.key_path) + validUntil(outcome);
    else
        text = QStringLiteral("Request signed: ") + local(outcome.certificate_path) +
               validUntil(outcome);
    // The exposed-key warning is added to every successful report, whichever job ran.
    if (outcome.ca_key_exposed)
        text += QStringLiteral(". Warning: ca.key can be read by other users of this machine; "
                               "make it owner-only (chmod 600)");
    return {false, text};
}
