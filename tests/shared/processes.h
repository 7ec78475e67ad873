#pragma once

#include <QList>
#include <QtGlobal>

// The parent of a process; -1 when it is gone.
qint64 parentOf(qint64 pid);
// The processes pid has started that are still there.
QList<qint64> childrenOf(qint64 pid);
