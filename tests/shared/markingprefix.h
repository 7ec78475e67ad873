#pragma once

#include <QString>

// A renderer command prefix for the engine (a script that then runs the
// renderer) which leaves a mark each time it runs: it tells whether an
// argument reached the engine as that switch.
class MarkingPrefix {
public:
    // Writes the script into the folder.
    explicit MarkingPrefix(const QString &folder);

    bool isValid() const { return valid_; }
    // The engine switch that names the script.
    QString engineSwitch() const;
    bool ran() const;

private:
    QString script_;
    QString mark_;
    bool valid_ = false;
};
