/*
 * Runs one trust-store action (install, uninstall or status) for a CA folder and reports to the
 * window. Execute loads the folder's CA and builds a trust::Request. The request's announce and
 * progress callbacks post the pkexec prompt and each store's line to the window as they arrive. It
 * runs the request over the found places and posts trustReport's summary of the outcomes.
 * trustLine turns one outcome into the list's text, failure flag and roots tool tip, and
 * trustHelper picks the program pkexec runs.
 */
#include "TrustJob.h"

#include <filesystem>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "Main.h"
#include "StatusLine.h"
#include "truststore/ca_source.h"
#include "truststore/program.h"

namespace {

QString local(const std::string& text) {
    // The size is passed explicitly, so the text is not cut at an embedded null byte.
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

bool failed(const trust::Outcome& outcome) {
    // A skipped store never counts as failed, whatever its code.
    return !outcome.skipped && outcome.code != 0;
}

} // namespace

TrustJob::TrustJob(TrustJobParams params) : params_(std::move(params)) {
    launch(false);
}

TrustJob::~TrustJob() = default;

void TrustJob::Execute() {
    trust::CertificateFacts ca;
    std::string path;
    const std::int32_t code = trust::load_ca(params_.folder, "", &ca, &path);
    // A CA that cannot be loaded stops install and uninstall here, but status goes on without one
    // and lists only the stores' roots.
    if (code != 0 && params_.action != trust::Action::status) {
        const QString text =
            local(path) + QStringLiteral(": ") + local(trust::trust_result_text(code));
        synchronize([text](TMainWindow& w) {
            showCaReport(w, true, text);
            w.enableCaInputs(true);
        });
        return;
    }

    trust::Request request;
    request.action = params_.action;
    request.stores = params_.stores;
    // request.ca stays null when loading failed, and trustReport later reads that null as "no CA".
    if (code == 0) {
        request.ca = &ca;
        // pkexec starts the helper in another working folder.
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        // If the absolute path cannot be formed, the path as loaded is passed unchanged.
        request.ca_path = ec ? path : absolute.string();
    }
    request.elevation = trust::Elevation::pkexec;
    request.helper = params_.helper;
    request.announce = [this](const std::string& command) {
        const QString text =
            QStringLiteral("The system store needs an administrator: authenticate to run ") +
            local(command);
        synchronize([text](TMainWindow& w) { showCaRunning(w, text); });
    };
    request.progress = [this](const trust::Outcome& outcome) {
        const TrustLine line = trustLine(outcome);
        synchronize(
            [line](TMainWindow& w) { w.addTrustResult(line.text, line.failed, line.roots); });
    };
    const std::vector<trust::Outcome> outcomes = trust::run_trust(request, trust::find_places());
    // Once the window is gone, nothing is posted, so the inputs are not re-enabled.
    if (windowClosed())
        return;
    const CaReport report = trustReport(params_.action, request.ca != nullptr, outcomes);
    // One call: the summary, then the inputs, so that a new click cannot
    // start before this job has reported.
    synchronize([report](TMainWindow& w) {
        showCaReport(w, report.error, report.text);
        w.enableCaInputs(true);
    });
}

std::string trustHelper() {
    const QString beside =
        QCoreApplication::applicationDirPath() + QStringLiteral("/certivane-cli");
    const QFileInfo info(beside);
    // A helper beside the application wins only if it is an executable file; otherwise the PATH
    // lookup decides.
    if (info.isFile() && info.isExecutable())
        return QFile::encodeName(beside).toStdString();
    return trust::find_program("certivane-cli");
}

CaReport trustReport(trust::Action action, bool withCa,
                     const std::vector<trust::Outcome>& outcomes) {
    int counted = 0;
    int holding = 0;
    int failures = 0;
    for (const trust::Outcome& outcome : outcomes) {
        // Skipped stores are left out of every count. For example, with three stores, one skipped
        // and one failing, the summary reads "1 of 2 stores failed".
        if (outcome.skipped)
            continue;
        ++counted;
        holding += outcome.holds ? 1 : 0;
        failures += failed(outcome) ? 1 : 0;
    }
    const QString listed = QStringLiteral(" (one line per store below)");
    switch (action) {
    case trust::Action::install:
        // Install succeeds only if nothing failed and every counted store now holds the CA, so a
        // store that reports no error but lacks the CA still makes this an error.
        if (failures == 0 && holding == counted)
            return {false, QStringLiteral("The CA is trusted in every chosen store") + listed};
        return {true, QStringLiteral("The CA is not trusted everywhere: %1 of %2 stores failed")
                              .arg(failures)
                              .arg(counted) +
                          listed};
    case trust::Action::uninstall:
        // Uninstall succeeds only if nothing failed and no counted store still holds the CA.
        if (failures == 0 && holding == 0)
            return {false, QStringLiteral("The CA was removed from every chosen store") + listed};
        return {true, QStringLiteral("The CA was not removed everywhere: %1 of %2 stores failed")
                              .arg(failures)
                              .arg(counted) +
                          listed};
    case trust::Action::status:
        break;
    }
    // Only status reaches this point, since both other actions return inside the switch.
    if (failures != 0)
        return {true,
                QStringLiteral("%1 of %2 stores could not be read").arg(failures).arg(counted) +
                    listed};
    if (!withCa)
        return {false,
                QStringLiteral("No CA in this folder; the roots added to each store") + listed};
    return {false,
            QStringLiteral("The CA is trusted in %1 of %2 stores").arg(holding).arg(counted) +
                listed};
}

TrustLine trustLine(const trust::Outcome& outcome) {
    TrustLine line;
    line.text = local(trust::outcome_line(outcome));
    line.failed = failed(outcome);
    for (const trust::Root& root : outcome.roots) {
        // Roots are separated by newlines with none after the last, and the text stays empty when
        // the store lists no roots.
        if (!line.roots.isEmpty())
            line.roots += QLatin1Char('\n');
        line.roots += local(root.label) + QStringLiteral(": ") + local(root.subject) +
                      QStringLiteral(", SHA-256 ") + local(root.fingerprint) +
                      QStringLiteral(", expires ") + local(trust::date_text(root.not_after));
        if (root.ours)
            line.roots += QStringLiteral(" (this CA)");
    }
    return line;
}
