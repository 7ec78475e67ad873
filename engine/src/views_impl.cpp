/*
 * Implements the views API on Qt windows. TopLevelWindow is the native window, WindowImpl is the
 * views window that owns it and lists browser views as its children, and BrowserViewImpl is a view
 * that makes its BrowserImpl on first attaching. The factories at the end create these only while
 * a Runtime exists; a new window is registered with the runtime and leaves it when destroyed. A
 * close-button press reaches WindowImpl::Close on a later task and the delegate decides, while a
 * browser that closes in turn asks its window to close.
 */
#include "views_impl.h"

#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

#include "browser_impl.h"
#include "cef_task.h"
#include "host_window.h"
#include "runtime.h"

namespace engine {
namespace {

// Used when neither the window nor its views ask for a size.
const QSize kFallbackSize(800, 600);

QSize toQSize(const CefSize &size)
{
    return QSize(size.width, size.height);
}

}  // namespace

TopLevelWindow::TopLevelWindow(WindowImpl *owner) : owner_(owner)
{}

bool TopLevelWindow::event(QEvent *event)
{
    // The close button asks; the delegate answers. Ask outside this event, since
    // a yes destroys this window.
    if (event->type() == QEvent::Close) {
        // Ignoring keeps Qt from closing the window now; the task's reference keeps the WindowImpl
        // alive until Close runs on the UI thread.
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
    // Every resize makes each child browser view fill the new size from 0, 0.
    owner_->layoutChildren();
}

BrowserViewImpl::BrowserViewImpl(CefRefPtr<CefClient> client, const CefString &url,
                                 CefRefPtr<CefBrowserViewDelegate> delegate)
    : client_(client)
    , url_(url)
    , delegate_(delegate)
{}

BrowserViewImpl::~BrowserViewImpl()
{
    if (browser_) {
        browser_->setBrowserView(nullptr);
        // The view link goes first, so the closing browser no longer points at a view being
        // destroyed.
        browser_->closeNow();
    }
}

void BrowserViewImpl::makeBrowser()
{
    browser_ = BrowserImpl::create(client_);
    // With no browser the view stays empty: attachTo skips placing it and the getters report empty
    // or false.
    if (!browser_)
        return;
    browser_->setBrowserView(this);
    browser_->createView();
    CefRefPtr<BrowserViewImpl> self(this);
    CefRefPtr<BrowserImpl> browser = browser_;
    // The delegate callback, announcement and load wait for a later UI task that holds both by
    // reference; a pop-up's view loads an empty address here.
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
    // Only the first attachment makes a browser; later ones place the existing browser in the new
    // window.
    if (!browser_)
        makeBrowser();
    if (browser_)
        browser_->placeIn(window->nativeWindow());
}

void BrowserViewImpl::browserClosed()
{
    // Holds this view while the delegate hears of the closing and the browser is dropped.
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
    // A delegate returning true has placed the pop-up itself; otherwise a plain top-level window
    // takes it, and its AddChildView attaches the view.
    if (!delegate || !delegate->OnPopupBrowserViewCreated(this, popup.get(), false)) {
        CefRefPtr<CefWindow> window = CefWindow::CreateTopLevelWindow(nullptr);
        if (window) {
            window->AddChildView(popup.get());
            window->Show();
        }
    }
    // Null when makeBrowser could not create the browser.
    return popup->browser_;
}

void BrowserViewImpl::fill(QWindow *window)
{
    // Every child is placed at the origin and takes the whole window.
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
    // Focus is read from the window's focusedView_, not asked of Qt.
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
    // The page's root item in the Quick view takes keyboard focus too.
    if (auto *page = qobject_cast<QQuickItem *>(browser_->view()->rootObject()))
        page->forceActiveFocus();
}

CefRefPtr<CefBrowser> BrowserViewImpl::GetBrowser()
{
    return browser_.get();
}

WindowImpl::WindowImpl(CefRefPtr<CefWindowDelegate> delegate) : delegate_(delegate), window_(new TopLevelWindow(this))
{}

WindowImpl::~WindowImpl()
{
    // Also deletes the native window when destroyNow never ran; after destroyNow, window_ is null
    // and this delete does nothing.
    delete window_;
}

void WindowImpl::destroyNow()
{
    if (closed_)
        return;
    closed_ = true;
    CefRefPtr<WindowImpl> self(this);
    // Each browser is closed and its view detached, so a browserClosed arriving later posts no
    // Close back here.
    for (const CefRefPtr<BrowserViewImpl> &child : children_) {
        if (CefRefPtr<CefBrowser> browser = child->GetBrowser())
            BrowserImpl::from(browser)->closeNow();
        child->detachFromWindow();
    }
    children_.clear();
    focusedView_ = nullptr;
    if (delegate_)
        delegate_->OnWindowDestroyed(this);
    delete window_;
    window_ = nullptr;
    // Removal is skipped when no Runtime instance remains.
    if (Runtime *runtime = Runtime::instance())
        runtime->remove(this);
}

CefSize WindowImpl::GetSize()
{
    return window_ ? CefSize(window_->width(), window_->height()) : CefSize();
}

bool WindowImpl::IsVisible()
{
    return window_ && window_->isVisible();
}

bool WindowImpl::HasFocus()
{
    return window_ && window_->isActive();
}

void WindowImpl::RequestFocus()
{
    if (window_)
        activate(window_);
}

void WindowImpl::AddChildView(CefRefPtr<CefView> view)
{
    auto *browserView = dynamic_cast<BrowserViewImpl *>(view.get());
    if (closed_ || !browserView)
        return;
    children_.emplace_back(browserView);
    browserView->attachTo(this);
}

CefRefPtr<CefView> WindowImpl::GetChildViewAt(int index)
{
    // An index outside 0 to count minus one gives null.
    if (index < 0 || static_cast<size_t>(index) >= children_.size())
        return nullptr;
    return children_[index].get();
}

QSize WindowImpl::firstSize()
{
    if (delegate_) {
        const CefSize preferred = delegate_->GetPreferredSize(this);
        if (!preferred.IsEmpty())
            return toQSize(preferred);
    }
    for (const CefRefPtr<BrowserViewImpl> &child : children_) {
        CefRefPtr<CefViewDelegate> childDelegate = child->GetDelegate();
        const CefSize preferred = childDelegate ? childDelegate->GetPreferredSize(child.get()) : CefSize();
        if (!preferred.IsEmpty())
            return toQSize(preferred);
    }
    // Reached only when neither the window's delegate nor any child's gives a non-empty size.
    return kFallbackSize;
}

void WindowImpl::Show()
{
    if (closed_)
        return;
    // Only the first show places the window; later shows keep its current geometry.
    if (!shown_) {
        shown_ = true;
        const CefRect bounds = delegate_ ? delegate_->GetInitialBounds(this) : CefRect();
        if (!bounds.IsEmpty()) {
            window_->setGeometry(bounds.x, bounds.y, bounds.width, bounds.height);
        } else {
            // For example, the 800 by 600 fallback on a 1920 by 1040 available area lands at 560,
            // 220.
            QRect geometry(QPoint(), firstSize());
            if (QScreen *screen = window_->screen())
                geometry.moveCenter(screen->availableGeometry().center());
            window_->setGeometry(geometry);
        }
        // A window that cannot resize gets its minimum and maximum both set to this first size.
        if (delegate_ && !delegate_->CanResize(this)) {
            window_->setMinimumSize(window_->size());
            window_->setMaximumSize(window_->size());
        }
    }
    window_->show();
    layoutChildren();
}

void WindowImpl::applyDelegateFlags()
{
    if (!delegate_)
        return;
    Qt::WindowFlags flags = Qt::Window;
    // A frame brings title, system menu and close button; maximize and minimize are added only
    // when the delegate allows them.
    if (delegate_->IsFrameless(this))
        flags |= Qt::FramelessWindowHint;
    else
        flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (delegate_->CanMaximize(this))
        flags |= Qt::WindowMaximizeButtonHint;
    if (delegate_->CanMinimize(this))
        flags |= Qt::WindowMinimizeButtonHint;
    window_->setFlags(flags);
}

void WindowImpl::Hide()
{
    if (window_)
        window_->hide();
}

void WindowImpl::Close()
{
    if (closed_)
        return;
    CefRefPtr<WindowImpl> self(this);
    // No delegate means the window always closes; CanClose returning false leaves it open and
    // unchanged.
    if (!delegate_ || delegate_->CanClose(this))
        destroyNow();
}

void WindowImpl::SetTitle(const CefString &title)
{
    // CefString and QString are converted through UTF-16.
    if (window_)
        window_->setTitle(QString::fromStdU16String(title.ToString16()));
}

CefString WindowImpl::GetTitle()
{
    return window_ ? CefString(window_->title().toStdU16String()) : CefString();
}

HWND WindowImpl::GetWindowHandle()
{
    // 0 once the window has been destroyed.
    return window_ ? window_->winId() : 0;
}

void WindowImpl::layoutChildren()
{
    if (!window_)
        return;
    for (const CefRefPtr<BrowserViewImpl> &child : children_)
        child->fill(window_);
}

}  // namespace engine

CefRefPtr<CefWindow> CefWindow::CreateTopLevelWindow(CefRefPtr<CefWindowDelegate> delegate)
{
    engine::Runtime *runtime = engine::Runtime::instance();
    if (!runtime)
        return nullptr;
    CefRefPtr<engine::WindowImpl> window(new engine::WindowImpl(delegate));
    // Not in the constructor: handing the delegate the window while nothing
    // holds a reference to it yet would destroy it.
    window->applyDelegateFlags();
    // Registered before the delegate's OnWindowCreated runs; destroyNow removes it again.
    runtime->add(window.get());
    if (delegate)
        delegate->OnWindowCreated(window.get());
    return window.get();
}

CefRefPtr<CefBrowserView> CefBrowserView::CreateBrowserView(CefRefPtr<CefClient> client, const CefString &url,
                                                            const CefBrowserSettings &, CefRefPtr<CefDictionaryValue>,
                                                            CefRefPtr<CefRequestContext>,
                                                            CefRefPtr<CefBrowserViewDelegate> delegate)
{
    // Without a Runtime no view is made; the settings, extra info and request context are not
    // used.
    if (!engine::Runtime::instance())
        return nullptr;
    return new engine::BrowserViewImpl(client, url, delegate);
}

CefRefPtr<CefBrowserView> CefBrowserView::GetForBrowser(CefRefPtr<CefBrowser> browser)
{
    engine::BrowserImpl *impl = engine::BrowserImpl::from(browser);
    // Null when the browser maps to no BrowserImpl, or when it has no view.
    return impl ? impl->browserView() : nullptr;
}
