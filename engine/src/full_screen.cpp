#include "full_screen.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QWidget>

#include "host_window.h"
#include "page_view.h"

namespace engine {

FullScreen::FullScreen(QQuickView *view) : QObject(view), view_(view)
{
    connect(view->rootObject(), SIGNAL(isFullScreenChanged()), this, SLOT(onFullScreenChanged()));
    view->installEventFilter(this);
}

bool FullScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (!active_)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // The page hears of the end as if it had asked for it.
        triggerWebAction(view_->rootObject(), "ExitFullScreen");
        return true;
    }
    // Closing the page that fills the screen is closing the program's window it stands for.
    if (event->type() == QEvent::Close) {
        if (QWidget *owner = widgetFor(topLevelWindowOf(parent_))) {
            event->ignore();
            owner->close();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void FullScreen::onFullScreenChanged()
{
    const bool wanted = view_->rootObject()->property("isFullScreen").toBool();
    if (wanted == active_)
        return;
    active_ = wanted;
    if (wanted)
        enter();
    else
        leave();
}

void FullScreen::enter()
{
    parent_ = view_->parent();
    geometry_ = view_->geometry();
    const QRect screen = view_->screen()->geometry();
    view_->setParent(nullptr);
    // Without a window manager the window system would keep the old size.
    view_->setGeometry(screen);
    view_->showFullScreen();
    view_->requestActivate();
}

void FullScreen::leave()
{
    view_->setWindowStates(Qt::WindowNoState);
    view_->setParent(parent_);
    view_->setGeometry(geometry_);
    view_->show();
}

}  // namespace engine
