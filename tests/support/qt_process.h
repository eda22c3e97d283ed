#pragma once
// The oracles (openssl, python3) from the Qt tests, taking Qt's strings; a
// failure is logged with what the program said on standard error.

#include <string>
#include <vector>

#include <QDebug>
#include <QString>
#include <QStringList>

#include "support/process.h"

inline ProcessResult runOracle(const char* program, const QStringList& arguments) {
    std::vector<std::string> argv = {program};
    for (const QString& argument : arguments)
        argv.push_back(argument.toStdString());
    ProcessResult run = run_process(argv, {}, kOracleTimeout);
    if (!run.ok())
        qWarning() << program << arguments << QString::fromStdString(run.err);
    return run;
}

inline ProcessResult openssl(const QStringList& arguments) {
    return runOracle(CERTIVANE_OPENSSL, arguments);
}

inline ProcessResult python(const char* script, const QStringList& arguments) {
    return runOracle(CERTIVANE_PYTHON, QStringList{"-c", script} + arguments);
}
