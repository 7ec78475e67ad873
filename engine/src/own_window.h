#pragma once

#include "platform.h"

class QWindow;

// The window of this process with that native handle, or null (a window of
// another program, or none).
QWindow *ownWindow(HWND handle);
