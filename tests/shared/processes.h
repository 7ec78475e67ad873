#pragma once

#include <QtGlobal>

// The parent of a process; -1 when it is gone.
qint64 parentOf(qint64 pid);
