#pragma once

#include <functional>

class QWindow;

namespace engine {

// Runs a task once the top-level window that holds `window` has been drawn
// for the first time: the engine's start keeps the GUI thread busy for tens
// of milliseconds, and the program's window should not stay blank meanwhile.
// From the event loop, at once when there is nothing to wait for (no window,
// one that is not shown or already drawn), and at the latest after a bound
// (a window the window system never shows).
void afterFirstPaint(QWindow *window, std::function<void()> task);

}  // namespace engine
