#pragma once
// The status line of the generator tab: four labels sharing one place,
// shown and hidden by the click handlers and the generator jobs.

#include <QString>

#include "jobs/generate.h"

class TMainWindow;

// Where an outcome is shown: the blue result label or the red error label.
enum class StatusLabel { result, error };

struct JobReport {
    StatusLabel label;
    const char* text;
};

JobReport selfSignedReport(generate_outcome outcome);
JobReport requestReport(generate_outcome outcome);

void showRefused(TMainWindow& window);

// The Local CA tab's status line: the same colours, the text whole.
void showCaRefused(TMainWindow& window);
void showCaRunning(TMainWindow& window, const QString& text);
void showCaReport(TMainWindow& window, bool error, const QString& text);
void showRunning(TMainWindow& window);
void showReport(TMainWindow& window, const JobReport& report);
