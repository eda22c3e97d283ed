#pragma once
// Runs an oracle program (openssl, python3) from the Qt tests and hands back
// what it printed. Qt only: the core tests have their own runners.

#include <QByteArray>
#include <QDebug>
#include <QProcess>
#include <QString>
#include <QStringList>

struct ProcessRun {
    int exitCode = -1; // -1 unless the program ended normally in time
    QByteArray out;
    QByteArray err; // empty when the channels are merged into `out`
    bool ok() const { return exitCode == 0; }
    explicit operator bool() const { return ok(); }
};

// `input` goes to the program's standard input, which is then closed.
// With `merged`, standard error is read as part of `out`.
inline ProcessRun runProcess(const QString& program, const QStringList& arguments,
                             const QByteArray& input = {}, bool merged = false) {
    QProcess process;
    if (merged)
        process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    ProcessRun run;
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    if (!run.ok())
        qWarning() << program << arguments << run.err;
    return run;
}

inline ProcessRun openssl(const QStringList& arguments, bool merged = false) {
    return runProcess(QStringLiteral(CERTIVANE_OPENSSL), arguments, {}, merged);
}

inline ProcessRun python(const char* script, const QStringList& arguments) {
    return runProcess(QStringLiteral(CERTIVANE_PYTHON), QStringList{"-c", script} + arguments);
}
