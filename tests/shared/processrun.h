#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

// A program run to its end within a bound, and what it wrote. This process's
// event loop keeps running meanwhile, since the program may load its pages
// from the test's server. Probes (probe.h) write one fact a line: "key=value",
// or an event's name alone.
class ProcessRun {
public:
    // Starts the program and waits for its end.
    static ProcessRun of(const QString &program, const QStringList &arguments,
                         const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                         int timeoutMs = 30000);
    // Waits for the end of a program the test started; kills it when the bound passes.
    static ProcessRun finish(QProcess &process, int timeoutMs = 30000);

    // It ended within the bound, by itself, with exit code 0.
    bool ok() const;
    // Its exit code; -1 when it did not end within the bound, or crashed.
    int result() const;
    // What went wrong, with everything it wrote; empty when ok.
    QByteArray problem() const;

    QStringList lines() const;
    // The value of its first line "key=value"; null when there is none.
    QString value(const QString &key) const;
    // Checks each expected fact, showing everything it wrote when one differs.
    void verify(const QMap<QString, QString> &expected) const;

    bool finished = false;
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray output;
    QByteArray errors;
};
