#pragma once

#include <qwindowdefs.h>

class QWindow;

// This process's window with that native handle; null when there is none.
QWindow *windowWithHandle(WId handle);
