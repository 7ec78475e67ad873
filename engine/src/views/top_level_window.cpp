#include "views/top_level_window.h"

#include "cef_task.h"
#include "views/window_impl.h"

namespace engine {

TopLevelWindow::TopLevelWindow(WindowImpl *owner) : owner_(owner)
{}

bool TopLevelWindow::event(QEvent *event)
{
    // The close button asks; the delegate answers. Ask outside this event, since
    // a yes destroys this window.
    if (event->type() == QEvent::Close) {
        event->ignore();
        CefRefPtr<WindowImpl> owner(owner_);
        CefPostTask(TID_UI, CefCreateClosureTask([owner] { owner->Close(); }));
        return true;
    }
    return QWindow::event(event);
}

void TopLevelWindow::resizeEvent(QResizeEvent *event)
{
    QWindow::resizeEvent(event);
    owner_->layoutChildren();
}

}  // namespace engine
