/*
 * Sends each log record either to the one installed sink or, when none is installed, to stderr
 * behind a minimum-severity filter. The sink lives in a lazily built slot guarded by a mutex. The
 * filter is an atomic that cef_set_log_min_severity sets by mapping the public severity enum onto
 * the LOGGING_ levels that cef_log compares against.
 */
#include "cef_logging.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include "api/logging_settings.h"

namespace {

// Above every level, so when logging is disabled the severity test in cef_log drops every stderr
// record.
constexpr int kNothingPrinted = std::numeric_limits<int>::max();

std::atomic<int> g_lowestPrinted{LOGGING_INFO};

struct SinkSlot {
    std::mutex mutex;
    CefLogSink sink;
};

// Built on first use, so that logging from another unit's static initialiser works.
SinkSlot &sinkSlot()
{
    static SinkSlot slot;
    return slot;
}

int lowestPrintedSeverity(cef_log_severity_t severity)
{
    switch (severity) {
    case LOGSEVERITY_VERBOSE: return LOGGING_VERBOSE;
    // DEFAULT prints the same as INFO.
    case LOGSEVERITY_DEFAULT:
    case LOGSEVERITY_INFO: return LOGGING_INFO;
    case LOGSEVERITY_WARNING: return LOGGING_WARNING;
    case LOGSEVERITY_ERROR: return LOGGING_ERROR;
    case LOGSEVERITY_FATAL: return LOGGING_FATAL;
    case LOGSEVERITY_DISABLE: break;
    }
    return kNothingPrinted;
}

const char *severityName(int severity)
{
    switch (severity) {
    case LOGGING_INFO: return "INFO";
    case LOGGING_WARNING: return "WARNING";
    case LOGGING_ERROR: return "ERROR";
    case LOGGING_FATAL: return "FATAL";
    }
    // Unnamed levels below INFO print as VERBOSE, and any other unnamed level as UNKNOWN.
    return severity < LOGGING_INFO ? "VERBOSE" : "UNKNOWN";
}

const char *baseName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

void cef_set_log_min_severity(cef_log_severity_t severity)
{
    g_lowestPrinted.store(lowestPrintedSeverity(severity), std::memory_order_relaxed);
}

CefLogSink CefSetLogSink(CefLogSink sink)
{
    SinkSlot &slot = sinkSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    // The previous sink is handed back so the caller can restore it; installing an empty sink
    // returns output to stderr.
    std::swap(slot.sink, sink);
    return sink;
}

void cef_log(const char *file, int line, int severity, const char *message)
{
    // A null file or message is printed as empty text.
    file = file ? file : "";
    message = message ? message : "";
    {
        // The sink is called under the lock: once CefSetLogSink has replaced it,
        // no thread is still inside the old one.
        SinkSlot &slot = sinkSlot();
        std::lock_guard<std::mutex> lock(slot.mutex);
        // An installed sink receives every record, whatever the minimum severity.
        if (slot.sink) {
            slot.sink(file, line, severity, message);
            return;
        }
    }
    if (severity < g_lowestPrinted.load(std::memory_order_relaxed))
        return;
    // One write per record keeps lines from different threads apart.
    const std::string record = std::string("[") + severityName(severity) + ':' + baseName(file) + '('
                               + std::to_string(line) + ")] " + message + '\n';
    std::fwrite(record.data(), 1, record.size(), stderr);
}
