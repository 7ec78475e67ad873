/*
 * Finds which of this process's windows carries a given native handle.
 */
#include "nativewindow.h"

#include <QGuiApplication>
#include <QWindow>

QWindow *windowWithHandle(WId handle)
{
    for (QWindow *window : QGuiApplication::allWindows()) {
        if (handle && window->handle() && window->winId() == handle)
            return window;
    }
    return nullptr;
}
