#pragma once

// What the probes share: helper processes that start the engine (startengine.h),
// which a process may do only once, and tell their test what came of it on
// standard output, one fact a line (read by ProcessRun). Like the test
// programs, they fail (their exit code) on an unexpected Qt warning
// (qtwarnings.h).

#include <QString>
#include <iostream>

// An event: the line holds its name alone. Flushed at once, since a test may
// read while the probe still runs.
inline void report(const QString &event)
{
    std::cout << event.toStdString() << std::endl;
}

inline void report(const QString &key, const QString &value)
{
    report(key + QLatin1Char('=') + value);
}

inline void report(const QString &key, bool value)
{
    report(key, QString::number(value));
}

// A literal would silently take the bool overload above.
void report(const QString &key, const char *value) = delete;
