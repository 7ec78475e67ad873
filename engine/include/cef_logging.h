#pragma once

#include <functional>
#include <string>

// Severities of single log messages.
enum cef_log_message_severity_t {
    LOGGING_VERBOSE = -1,
    LOGGING_INFO = 0,
    LOGGING_WARNING = 1,
    LOGGING_ERROR = 2,
    LOGGING_FATAL = 3,
};

// Writes one log message. It is printed to stderr unless the runtime was
// started with logging disabled or a sink is installed. A fatal message does
// not end the process: the caller goes on.
void cef_log(const char *file, int line, int severity, const char *message);

// Receives every message instead of stderr while installed (used by tests).
using CefLogSink = std::function<void(const char *file, int line, int severity, const std::string &message)>;
// Installs sink (empty to remove it) and returns the previous one.
CefLogSink CefSetLogSink(CefLogSink sink);

// A check that is active in every build; when it fails it logs at fatal
// severity and execution continues.
#define DCHECK(condition)                                                                 \
    do {                                                                                  \
        if (!(condition))                                                                 \
            cef_log(__FILE__, __LINE__, LOGGING_FATAL, "Check failed: " #condition ". "); \
    } while (false)
