#pragma once

// What the probes share: helper processes that start the engine, which a
// process may do only once, and tell their test what came of it on standard
// output, one fact a line.

#include <QString>
#include <iostream>

#include "cef_app.h"

// Starts the engine with the program's own settings: no sandbox, the
// multi-threaded message loop the program asks for (this engine still calls back
// on the GUI thread), no log.
inline bool startProbeEngine(CefRefPtr<CefApp> application)
{
    CefSettings settings;
    settings.no_sandbox = 1;
    settings.multi_threaded_message_loop = 1;
    settings.log_severity = LOGSEVERITY_DISABLE;
    return CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, application, nullptr);
}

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
