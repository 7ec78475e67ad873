#include "page_focus.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QWidget>

#include "host_window.h"

namespace engine {

PageFocus::PageFocus(QQuickView *view, QWidget *host) : QObject(view), view_(view), host_(host)
{
    // Keys the user types go to the page alone; the widget only stands for it.
    if (host->focusPolicy() == Qt::NoFocus)
        host->setFocusPolicy(Qt::ClickFocus);
    host->installEventFilter(this);
    // For the engine's windows over the program's window, which come and go.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &PageFocus::onFocusWindowChanged);
}

bool PageFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == host_) {
        if (event->type() == QEvent::FocusIn && view_->isVisible() && QGuiApplication::focusWindow() != view_)
            activatePage();
    } else if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (host_ && widget->isWindow() && isPlacedOver(widget) && widget->parentWidget()
            && widget->parentWidget()->window() == host_->window())
            giveBack();
    }
    return QObject::eventFilter(watched, event);
}

void PageFocus::giveBack()
{
    // Not while the program's window goes.
    if (!host_->window()->isVisible() || !view_->isVisible())
        return;
    host_->setFocus(Qt::OtherFocusReason);
    // Without a window manager nobody activates the program's window again.
    activatePage();
}

void PageFocus::activatePage()
{
    view_->requestActivate();
    // The page itself, not only its window.
    if (QQuickItem *page = view_->rootObject())
        page->forceActiveFocus();
}

void PageFocus::onFocusWindowChanged(QWindow *window)
{
    // The user has the page: its window remembers so.
    if (window == view_ && host_ && !host_->hasFocus())
        host_->setFocus(Qt::OtherFocusReason);
}

}  // namespace engine
