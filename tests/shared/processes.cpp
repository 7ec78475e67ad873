/*
 * Reads Linux /proc to find a process's parent, and finds its children by scanning every numeric
 * entry.
 */
#include "processes.h"

#include <QDir>
#include <QFile>

qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // pid (name) state ppid ...; the name may hold blanks and parentheses.
    const QByteArray text = stat.readAll();
    // Parsing starts after the last ')' so blanks in the name cannot shift the fields. For
    // example, "12 (a b) S 7 ..." leaves "S 7 ...", whose second field, 7, is the parent.
    return text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
}

QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const qint64 candidate = entry.toLongLong();
        if (candidate > 0 && parentOf(candidate) == pid)
            children << candidate;
    }
    return children;
}
