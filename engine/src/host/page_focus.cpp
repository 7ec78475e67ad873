#include "host/page_focus.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QWidget>

#include "api/native_window.h"
#include "host/host_window.h"

namespace engine {

PageFocus::PageFocus(QQuickView *view, QWidget *host) : QObject(view), view_(view), host_(host)
{
    // The widgets of the program's window, and the engine's windows over it, which come and go.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &PageFocus::onFocusWindowChanged);
    // The view's children, the page's dialogs among them, go after the view
    // itself is gone: their events are none of this object's business then.
    connect(view, &QObject::destroyed, this, [this] {
        qApp->removeEventFilter(this);
        disconnect(qApp, nullptr, this, nullptr);
    });
}

bool PageFocus::eventFilter(QObject *watched, QEvent *event)
{
    // Every object's events pass here, also those of objects half destroyed:
    // nothing of the object is touched before the event is one of interest.
    const QEvent::Type type = event->type();
    if ((type != QEvent::FocusIn && type != QEvent::Hide) || !host_ || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto *widget = static_cast<QWidget *>(watched);
    if (type == QEvent::FocusIn && widget->window() == host_->window()) {
        // Only the user moves the keyboard between the page and the window's
        // widgets; the window hands its focus widget the keyboard by itself.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const bool byTheUser = reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason
                               || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
        if (byTheUser && widget == host_) {
            pageHasKeyboard_ = true;
            activatePage();
        } else if (byTheUser) {
            pageHasKeyboard_ = false;
        }
    } else if (type == QEvent::Hide && widget->isWindow() && isPlacedOver(widget) && widget->parentWidget()
               && widget->parentWidget()->window() == host_->window()) {
        giveBack();
    }
    return QObject::eventFilter(watched, event);
}

void PageFocus::onFocusWindowChanged(QWindow *window)
{
    if (window == view_) {
        pageHasKeyboard_ = true;
        return;
    }
    if (!host_ || !window || window != host_->window()->windowHandle())
        return;
    // A window manager gives the program's window the keyboard as it sees
    // fit, also while a question to the user is open over it: the user answers it next.
    if (QWidget *question = openQuestionOver(host_->window()))
        activate(question->windowHandle());
    else if (pageHasKeyboard_)
        activatePage();
}

void PageFocus::giveBack()
{
    // Not while the program's window goes, nor while another question is open over it.
    if (!host_->window()->isVisible() || !view_->isVisible() || openQuestionOver(host_->window()))
        return;
    pageHasKeyboard_ = true;
    // Without a window manager nobody activates the program's window again.
    activatePage();
}

void PageFocus::activatePage()
{
    activate(view_);
    // The page itself, not only its window.
    if (QQuickItem *page = view_->rootObject())
        page->forceActiveFocus();
}

}  // namespace engine
