#include "StatusLine.h"

#include <QLayout>

#include "Main.h"
#include "x509/write/result_codes.h"

namespace {

constexpr JobReport keyGenerationFailed{StatusLabel::error, "Key generation failed"};
// The key file comes first: when it cannot be written, nothing else is built.
constexpr JobReport keyFileFailed{StatusLabel::error, "Key file could not be written"};

// Refused by the core's input rules before any key is drawn: a file path
// that cannot be used is reported as the row of that file, the rest by what
// was wrong.
JobReport invalidInput(const generate_outcome& outcome, const char* outputFileFailed) {
    if (outcome.field == generate_field::key_path)
        return keyFileFailed;
    if (outcome.field == generate_field::output_path)
        return {StatusLabel::error, outputFileFailed};
    if (outcome.code == kAltNameInvalid)
        return {StatusLabel::error, "An alternative name is not plain ASCII"};
    if (outcome.code == kKeyAndOutputSameFile)
        return {StatusLabel::error, "Key and certificate files must differ"};
    return {StatusLabel::error, "Invalid input, please check the fields"};
}

constexpr const char* certificateFileFailed = "Certificate file could not be written";
constexpr const char* requestFileFailed = "Request file could not be written";

} // namespace

JobReport selfSignedReport(generate_outcome outcome) {
    switch (outcome.stage) {
    case generate_stage::done:
        return {StatusLabel::result, "Certificate successfully created!"};
    case generate_stage::key_generation:
        return keyGenerationFailed;
    case generate_stage::key_file:
        return keyFileFailed;
    case generate_stage::invalid_input:
        return invalidInput(outcome, certificateFileFailed);
    case generate_stage::output_file:
        // Trying again would meet the same file: say which one failed.
        return {StatusLabel::error, certificateFileFailed};
    case generate_stage::signature:
    case generate_stage::cancelled:
        break;
    }
    // A failed signature depends on the key drawn: a new key may well sign.
    return {StatusLabel::result, "Generation failed, please try again"};
}

JobReport requestReport(generate_outcome outcome) {
    switch (outcome.stage) {
    case generate_stage::done:
        return {StatusLabel::result, "Certificate request successfully created!"};
    case generate_stage::key_generation:
        return keyGenerationFailed;
    case generate_stage::key_file:
        return keyFileFailed;
    case generate_stage::invalid_input:
        return invalidInput(outcome, requestFileFailed);
    case generate_stage::output_file:
        return {StatusLabel::error, requestFileFailed};
    case generate_stage::signature:
    case generate_stage::cancelled:
        break;
    }
    return {StatusLabel::error, "Request signing failed, please try again"};
}

void showRefused(TMainWindow& window) {
    window.FieldNotCompleted->show();
}

void showRunning(TMainWindow& window) {
    window.FieldNotCompleted->hide();
    window.Success->hide();
    window.cert_gen_error->hide();
    window.WaitingFor->show();
}

void showReport(TMainWindow& window, const JobReport& report) {
    window.WaitingFor->hide();
    QLabel* label = report.label == StatusLabel::result ? window.Success : window.cert_gen_error;
    label->setText(QString::fromUtf8(report.text));
    label->show();
    // Laid out at once, not at the next turn of the event loop: whatever
    // reads the label's place next sees it whole.
    if (QLayout* row = label->parentWidget()->layout())
        row->activate();
}

namespace {

void hideCaStatus(TMainWindow& window) {
    for (QLabel* label :
         {window.ca_waiting, window.ca_success, window.ca_error, window.ca_not_completed})
        label->hide();
}

} // namespace

void showCaRefused(TMainWindow& window) {
    hideCaStatus(window);
    window.ca_not_completed->show();
}

void showCaRunning(TMainWindow& window, const QString& text) {
    hideCaStatus(window);
    window.ca_waiting->setText(text);
    window.ca_waiting->show();
}

void showCaReport(TMainWindow& window, bool error, const QString& text) {
    hideCaStatus(window);
    QLabel* label = error ? window.ca_error : window.ca_success;
    label->setText(text);
    label->show();
}
