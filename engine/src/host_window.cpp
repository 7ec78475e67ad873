/*
 * Finds the program's widget for a page's top-level window and ties the engine's dialogs to it,
 * first checking that a QApplication exists.
 */
#include "host_window.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace engine {

bool canShowWidgets()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

QWindow *topLevelWindowOf(QWindow *window)
{
    while (window && window->parent())
        window = window->parent();
    return window;
}

QWidget *widgetFor(QWindow *topLevel)
{
    if (!topLevel || !canShowWidgets())
        return nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == topLevel)
            return widget;
    }
    return nullptr;
}

void placeOver(QWidget *widget, QWindow *pageWindow)
{
    widget->setAttribute(Qt::WA_QuitOnClose, false);
    QWindow *topLevel = topLevelWindowOf(pageWindow);
    if (QWidget *owner = widgetFor(topLevel)) {
        // Passing the widget's own flags keeps it a separate window instead of an embedded child.
        widget->setParent(owner, widget->windowFlags());
        return;
    }
    if (!topLevel)
        return;
    // winId() creates the native window, so windowHandle() is not null below.
    widget->winId();
    widget->windowHandle()->setTransientParent(topLevel);
}

void present(QWidget *widget)
{
    widget->show();
    widget->activateWindow();
}

}  // namespace engine
