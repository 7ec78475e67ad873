#include "page/page_events.h"

#include <QQuickItem>
#include <QQuickView>

#include "page/browser_impl.h"
#include "page/meta_access.h"

namespace engine {
namespace {

// Where the page asks a new view to go (a WebEngineView.NewViewDestination),
// in the client's words.
WindowOpenDisposition dispositionFor(const QByteArray &destination)
{
    if (destination == "NewViewInTab")
        return WOD_NEW_FOREGROUND_TAB;
    if (destination == "NewViewInBackgroundTab")
        return WOD_NEW_BACKGROUND_TAB;
    if (destination == "NewViewInDialog")
        return WOD_NEW_POPUP;
    if (destination == "NewViewInWindow")
        return WOD_NEW_WINDOW;
    return WOD_UNKNOWN;
}

}  // namespace

PageEvents::PageEvents(BrowserImpl *browser, QQuickView *view)
    : QObject(view)
    , browser_(browser)
    , page_(view->rootObject())
{
    connect(page_, SIGNAL(loadEvent(int, int, QString, QUrl)), this, SLOT(onLoadEvent(int, int, QString, QUrl)));
    connect(page_, SIGNAL(popupRequested(int, QUrl, bool)), this, SLOT(onPopupRequested(int, QUrl, bool)));
    connect(page_, SIGNAL(titleChanged()), this, SLOT(onTitleChanged()));
    view->installEventFilter(this);
}

bool PageEvents::eventFilter(QObject *watched, QEvent *event)
{
    // A top-level page window asked to close (its close button): the browser closes,
    // which takes the window with it.
    if (event->type() == QEvent::Close) {
        event->ignore();
        browser_->CloseBrowser(false);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void PageEvents::onLoadEvent(int status, int errorCode, const QString &errorString, const QUrl &address)
{
    browser_->loadEvent(enumKey(page_, "LoadStatus", status), errorCode, errorString, address);
}

void PageEvents::onPopupRequested(int destination, const QUrl &target, bool userInitiated)
{
    browser_->popupRequested(dispositionFor(enumKey(page_, "NewViewDestination", destination)), target, userInitiated);
}

void PageEvents::onTitleChanged()
{
    browser_->titleChanged(sender()->property("title").toString());
}

}  // namespace engine
