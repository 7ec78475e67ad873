/*
 * Ties the engine's top-level widgets to the program's window that holds a page. Dynamic
 * properties mark them: placeOver sets the engine mark, present adds the question mark, and
 * openQuestionOver finds widgets by that second mark. Only a widget placed under an owner widget
 * has a parent there, so only such questions can be found.
 */
#include "host/host_window.h"

#include "api/native_window.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace engine {
namespace {

// Marks the engine's own top-level widgets, and among them the questions to the user.
const char kEngineWidget[] = "engineWidget";
const char kQuestion[] = "engineQuestion";

}  // namespace

bool canShowWidgets()
{
    // A program with only a QGuiApplication fails this cast, and so gets no widgets.
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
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
    // Closing this widget never counts toward quitting the application.
    widget->setAttribute(Qt::WA_QuitOnClose, false);
    widget->setProperty(kEngineWidget, true);
    QWindow *topLevel = topLevelWindowOf(pageWindow);
    if (QWidget *owner = widgetFor(topLevel)) {
        // The widget's own flags are passed on so it stays a window of its own instead of becoming
        // a plain child inside the owner.
        widget->setParent(owner, widget->windowFlags());
        return;
    }
    if (!topLevel)
        return;
    // This creates the native window, so windowHandle() below is not null.
    widget->winId();
    widget->windowHandle()->setTransientParent(topLevel);
}

bool isPlacedOver(const QWidget *widget)
{
    return widget->property(kEngineWidget).toBool();
}

void present(QWidget *widget)
{
    widget->setProperty(kQuestion, true);
    widget->show();
    activate(widget->windowHandle());
}

QWidget *openQuestionOver(const QWidget *owner)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto open = std::find_if(windows.begin(), windows.end(), [owner](const QWidget *window) {
        // Only visible question widgets whose parent lies inside the owner's window count; the
        // first in top-level order is returned.
        return window != owner && window->isVisible() && window->property(kQuestion).toBool() && window->parentWidget()
               && window->parentWidget()->window() == owner;
    });
    return open == windows.end() ? nullptr : *open;
}

}  // namespace engine
