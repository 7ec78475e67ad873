#include "platform.h"

#include <QGuiApplication>
#include <QWindow>

// Start of the executable's image, provided by the linker.
extern "C" char __executable_start;

HINSTANCE GetModuleHandleW(const wchar_t *)
{
    return &__executable_start;
}

bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint)
{
    if (!window || !qGuiApp)
        return false;
    for (QWindow *candidate : QGuiApplication::allWindows()) {
        // Only windows that already have a native handle; asking others for one would create it.
        if (candidate->handle() && candidate->winId() == window) {
            candidate->setGeometry(x, y, width, height);
            if (repaint)
                candidate->requestUpdate();
            return true;
        }
    }
    return false;
}
