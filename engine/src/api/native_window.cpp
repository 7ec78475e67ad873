#include "api/native_window.h"

#include <QGuiApplication>
#include <QWindow>

#include "cef_browser.h"
#include "host/window_place.h"

// Start of the executable's image, provided by the linker.
extern "C" char __executable_start;

HINSTANCE GetModuleHandleW(const wchar_t *)
{
    return &__executable_start;
}

namespace engine {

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

QWindow *topLevelWindowOf(QWindow *window)
{
    while (window && window->parent())
        window = window->parent();
    return window;
}

void activate(QWindow *window)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        window->requestActivate();
}

}  // namespace engine

bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint)
{
    QWindow *target = engine::ownWindow(window);
    if (!target)
        return false;
    engine::setGeometryInHost(target, QRect(x, y, width, height));
    if (repaint)
        target->requestUpdate();
    return true;
}
