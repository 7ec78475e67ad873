/*
 * Runs or awaits a child process while this process keeps handling events, then records its exit
 * code, exit status and both output streams in a ProcessRun. ok(), result() and problem() judge
 * the run from finished and exitStatus. lines(), value() and verify() read the probe's "key=value"
 * lines from standard output.
 */
#include "processrun.h"

#include <QtTest>

#include "spin.h"

ProcessRun ProcessRun::of(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                          int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    return finish(process, timeoutMs);
}

ProcessRun ProcessRun::finish(QProcess &process, int timeoutMs)
{
    ProcessRun run;
    // The wait keeps this process handling events while it polls, so a child loading pages from
    // the test's server is not held up.
    run.finished = spinUntil([&process] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    if (!run.finished) {
        // After a timeout the child is killed and given five seconds to end, so its exit status
        // then reads as a crash.
        process.kill();
        process.waitForFinished(5000);
    }
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

bool ProcessRun::ok() const
{
    return finished && exitStatus == QProcess::NormalExit && exitCode == 0;
}

int ProcessRun::result() const
{
    return finished && exitStatus == QProcess::NormalExit ? exitCode : -1;
}

QByteArray ProcessRun::problem() const
{
    if (ok())
        return QByteArray();
    const QByteArray what = !finished ? QByteArray("it did not finish")
                            : exitStatus != QProcess::NormalExit
                                ? QByteArray("it crashed")
                                : "it failed with exit code " + QByteArray::number(exitCode);
    // Standard output comes first, then standard error, with no separator between them.
    return what + "; it wrote:\n" + output + errors;
}

QStringList ProcessRun::lines() const
{
    return QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString ProcessRun::value(const QString &key) const
{
    for (const QString &line : lines()) {
        // Matching on "key=" keeps key "a" from matching "ab=1"; the first matching line wins.
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return QString();
}

void ProcessRun::verify(const QMap<QString, QString> &expected) const
{
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QString got = value(it.key());
        const QString message =
            QStringLiteral("%1: %2, expected %3\noutput:\n%4")
                .arg(it.key(), got.isNull() ? QStringLiteral("<missing>") : got, it.value(), QString::fromUtf8(output));
        QVERIFY2(got == it.value(), qPrintable(message));
    }
}
