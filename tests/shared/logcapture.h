#pragma once

#include <QFileInfo>
#include <QStringList>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cef_logging.h"

struct LogRecord {
    std::string file;
    int line;
    int severity;
    std::string message;
};

// Collects the engine's log messages, from any thread, while it lives: it takes
// the place of the sink before it, and puts that one back at its end.
class LogCapture {
public:
    LogCapture()
        : previous_(CefSetLogSink([this](const char *file, int line, int severity, const std::string &message) {
            const std::lock_guard<std::mutex> lock(mutex_);
            records_.push_back({file, line, severity, message});
        }))
    {}
    ~LogCapture() { CefSetLogSink(previous_); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<LogRecord> records() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return records_;
    }

    // The messages since the last take, as "file severity: message", the file
    // without its folders.
    QStringList take()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        QStringList messages;
        for (const LogRecord &record : std::exchange(records_, {}))
            messages << QStringLiteral("%1 %2: %3")
                            .arg(QFileInfo(QString::fromStdString(record.file)).fileName())
                            .arg(record.severity)
                            .arg(QString::fromStdString(record.message));
        return messages;
    }

private:
    mutable std::mutex mutex_;
    std::vector<LogRecord> records_;
    CefLogSink previous_;
};
