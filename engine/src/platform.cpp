#include "platform.h"

#include <QGuiApplication>
#include <QWindow>

#include "cef_browser.h"
#include "own_window.h"

// Start of the executable's image, provided by the linker.
extern "C" char __executable_start;

HINSTANCE GetModuleHandleW(const wchar_t *)
{
    return &__executable_start;
}

QWindow *ownWindow(HWND handle)
{
    if (!handle || !qGuiApp)
        return nullptr;
    for (QWindow *candidate : QGuiApplication::allWindows()) {
        // Only windows that already have a native handle; asking others for one would create it.
        if (candidate->handle() && candidate->winId() == handle)
            return candidate;
    }
    return nullptr;
}

bool isChildWindow(const CefWindowInfo &info)
{
    return info.parent_window && (info.style & WS_CHILD);
}

bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint)
{
    QWindow *target = ownWindow(window);
    if (!target)
        return false;
    target->setGeometry(x, y, width, height);
    if (repaint)
        target->requestUpdate();
    return true;
}
