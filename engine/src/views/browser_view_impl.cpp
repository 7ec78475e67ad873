/*
 * Implements a views-API browser view that keeps its client, address and delegate until it is
 * first attached to a WindowImpl. At that point it makes a BrowserImpl, links it back to this view
 * and places it in the window's native window. The delegate hears of the browser on a later UI
 * task, after which the browser is announced and loads the address. When the browser closes, the
 * view drops it and asks its window to close. Size, visibility and focus answer from the browser's
 * view and the window, and are empty or false while either is missing.
 */
#include "views/browser_view_impl.h"

#include <QQuickItem>
#include <QQuickView>

#include "api/native_window.h"
#include "cef_task.h"
#include "page/browser_impl.h"
#include "runtime/runtime.h"
#include "views/window_impl.h"

namespace engine {

BrowserViewImpl::BrowserViewImpl(CefRefPtr<CefClient> client, const CefString &url,
                                 CefRefPtr<CefBrowserViewDelegate> delegate)
    : client_(client)
    , url_(url)
    , delegate_(delegate)
{}

BrowserViewImpl::~BrowserViewImpl()
{
    if (browser_) {
        // The back link is cleared first, so the closing browser no longer points at this view.
        browser_->setBrowserView(nullptr);
        browser_->closeNow();
    }
}

void BrowserViewImpl::makeBrowser()
{
    browser_ = BrowserImpl::create(client_);
    if (!browser_)
        return;
    browser_->setBrowserView(this);
    browser_->createView();
    // The task holds both by reference, so they live as long as it does, and the delegate sees the
    // browser before it loads anything.
    CefRefPtr<BrowserViewImpl> self(this);
    CefRefPtr<BrowserImpl> browser = browser_;
    CefPostTask(TID_UI, CefCreateClosureTask([self, browser] {
                    if (self->delegate_)
                        self->delegate_->OnBrowserCreated(self, browser.get());
                    browser->announce();
                    browser->LoadURL(self->url_);
                }));
}

void BrowserViewImpl::attachTo(WindowImpl *window)
{
    window_ = window;
    if (!browser_)
        makeBrowser();
    if (browser_)
        browser_->placeIn(window->nativeWindow());
}

void BrowserViewImpl::browserClosed()
{
    CefRefPtr<BrowserViewImpl> self(this);
    if (delegate_)
        delegate_->OnBrowserDestroyed(this, browser_.get());
    browser_->setBrowserView(nullptr);
    browser_ = nullptr;
    // The browser agreed to close, so its window goes too.
    if (window_) {
        CefRefPtr<WindowImpl> window(window_);
        CefPostTask(TID_UI, CefCreateClosureTask([window] { window->Close(); }));
    }
}

CefRefPtr<BrowserImpl> BrowserViewImpl::openPopup(CefRefPtr<CefClient> client, const CefBrowserSettings &settings)
{
    CefRefPtr<CefBrowserViewDelegate> delegate =
        delegate_ ? delegate_->GetDelegateForPopupBrowserView(this, settings, client, false) : nullptr;
    CefRefPtr<BrowserViewImpl> popup(new BrowserViewImpl(client, CefString(), delegate));
    popup->makeBrowser();
    // A delegate that returns true has placed the pop-up itself; otherwise a plain top-level
    // window takes it, and AddChildView attaches the view to its already-made browser.
    if (!delegate || !delegate->OnPopupBrowserViewCreated(this, popup.get(), false)) {
        CefRefPtr<CefWindow> window = CefWindow::CreateTopLevelWindow(nullptr);
        if (window) {
            window->AddChildView(popup.get());
            window->Show();
        }
    }
    // Null when the browser could not be made.
    return popup->browser_;
}

void BrowserViewImpl::fill(QWindow *window)
{
    if (browser_ && browser_->view())
        browser_->view()->setGeometry(0, 0, window->width(), window->height());
}

CefRefPtr<CefWindow> BrowserViewImpl::GetWindow()
{
    return window_;
}

CefRefPtr<CefView> BrowserViewImpl::GetParentView()
{
    return window_;
}

CefSize BrowserViewImpl::GetSize()
{
    if (!browser_ || !browser_->view())
        return CefSize();
    return CefSize(browser_->view()->width(), browser_->view()->height());
}

bool BrowserViewImpl::IsVisible()
{
    return browser_ && browser_->view() && browser_->view()->isVisible();
}

bool BrowserViewImpl::HasFocus()
{
    return window_ && window_->focusedView() == this;
}

void BrowserViewImpl::RequestFocus()
{
    if (window_)
        window_->setFocusedView(this);
    if (!browser_ || !browser_->view())
        return;
    // Activation waits for the window to be mapped when it is not yet.
    activate(browser_->view());
    if (auto *page = qobject_cast<QQuickItem *>(browser_->view()->rootObject()))
        page->forceActiveFocus();
}

CefRefPtr<CefBrowser> BrowserViewImpl::GetBrowser()
{
    return browser_.get();
}

}  // namespace engine
