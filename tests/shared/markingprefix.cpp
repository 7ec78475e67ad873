/*
 * Writes a shell script that touches a mark file and then execs its arguments. valid_ holds only
 * if the write and the executable bit both succeeded, and ran() checks for the mark.
 */
#include "markingprefix.h"

#include <QDir>
#include <QFile>

MarkingPrefix::MarkingPrefix(const QString &folder)
    : script_(QDir(folder).filePath(QStringLiteral("prefix.sh")))
    , mark_(QDir(folder).filePath(QStringLiteral("prefix-ran")))
{
    QFile script(script_);
    valid_ = script.open(QIODevice::WriteOnly)
             && script.write("#!/bin/sh\ntouch '" + QFile::encodeName(mark_) + "'\nexec \"$@\"\n") > 0
             && script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
}

QString MarkingPrefix::engineSwitch() const
{
    return QStringLiteral("--renderer-cmd-prefix=") + script_;
}

bool MarkingPrefix::ran() const
{
    return QFile::exists(mark_);
}
