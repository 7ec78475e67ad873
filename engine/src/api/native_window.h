#pragma once

#include "platform.h"

class CefWindowInfo;
class QWindow;

namespace engine {

// The window of this process with that native handle, or null (a window of
// another program, or none).
QWindow *ownWindow(HWND handle);

// Whether the window information asks for a child of a native window.
bool isChildWindow(const CefWindowInfo &info);

// The top-level window a window lives in: for a page's, the program's window.
QWindow *topLevelWindowOf(QWindow *window);

// Asks for the keyboard for the window. A Wayland compositor gives it to new
// windows by itself and refuses the request with a warning, so it is not asked there.
void activate(QWindow *window);

}  // namespace engine
