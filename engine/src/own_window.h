#pragma once

#include "platform.h"

class CefWindowInfo;
class QWindow;

// The window of this process with that native handle, or null (a window of
// another program, or none).
QWindow *ownWindow(HWND handle);

// Whether the window information asks for a child of a native window.
bool isChildWindow(const CefWindowInfo &info);
