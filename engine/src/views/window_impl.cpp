/*
 * Implements a views-API window on a TopLevelWindow it owns, with browser views as its only
 * children. Close() destroys the window only when there is no delegate or the delegate agrees.
 * destroyNow() closes each child's browser, detaches the children, tells the delegate, deletes the
 * native window and leaves the runtime, after which every getter sees a null window. The first
 * Show() sets the geometry, from the delegate's initial bounds or from a preferred size centred on
 * the screen; later calls only show and lay out.
 */
#include "views/window_impl.h"

#include <QScreen>

#include "api/native_window.h"
#include "api/string_conversion.h"
#include "cef_task.h"
#include "page/browser_impl.h"
#include "runtime/runtime.h"
#include "views/browser_view_impl.h"
#include "views/top_level_window.h"

namespace engine {
namespace {

// Used when neither the window nor its views ask for a size.
const QSize kFallbackSize(800, 600);

QSize toQSize(const CefSize &size)
{
    return QSize(size.width, size.height);
}

}  // namespace

WindowImpl::WindowImpl(CefRefPtr<CefWindowDelegate> delegate) : delegate_(delegate), window_(new TopLevelWindow(this))
{}

WindowImpl::~WindowImpl()
{
    delete window_;
}

void WindowImpl::destroyNow()
{
    if (closed_)
        return;
    closed_ = true;
    // Keeps the window alive through the delegate's callback and the runtime dropping it.
    CefRefPtr<WindowImpl> self(this);
    for (const CefRefPtr<BrowserViewImpl> &child : children_) {
        if (CefRefPtr<CefBrowser> browser = child->GetBrowser())
            BrowserImpl::from(browser)->closeNow();
        // A detached view's later browserClosed posts no Close to this window.
        child->detachFromWindow();
    }
    children_.clear();
    focusedView_ = nullptr;
    if (delegate_)
        delegate_->OnWindowDestroyed(this);
    delete window_;
    window_ = nullptr;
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
    // Views of other kinds, and any view added after destruction, are ignored.
    if (closed_ || !browserView)
        return;
    children_.emplace_back(browserView);
    browserView->attachTo(this);
}

CefRefPtr<CefView> WindowImpl::GetChildViewAt(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= children_.size())
        return nullptr;
    return children_[index].get();
}

QSize WindowImpl::firstSize()
{
    if (delegate_) {
        const CefSize preferred = delegate_->GetPreferredSize(this);
        // The window delegate's size wins, then the first child delegate's non-empty size, then
        // 800 by 600.
        if (!preferred.IsEmpty())
            return toQSize(preferred);
    }
    for (const CefRefPtr<BrowserViewImpl> &child : children_) {
        CefRefPtr<CefViewDelegate> childDelegate = child->GetDelegate();
        const CefSize preferred = childDelegate ? childDelegate->GetPreferredSize(child.get()) : CefSize();
        if (!preferred.IsEmpty())
            return toQSize(preferred);
    }
    return kFallbackSize;
}

void WindowImpl::Show()
{
    if (closed_)
        return;
    if (!shown_) {
        shown_ = true;
        const CefRect bounds = delegate_ ? delegate_->GetInitialBounds(this) : CefRect();
        if (!bounds.IsEmpty()) {
            window_->setGeometry(bounds.x, bounds.y, bounds.width, bounds.height);
        } else {
            // An 800 by 600 size on a 1920 by 1040 available area lands at 560, 220.
            QRect geometry(QPoint(), firstSize());
            if (QScreen *screen = window_->screen())
                geometry.moveCenter(screen->availableGeometry().center());
            window_->setGeometry(geometry);
        }
        if (delegate_ && !delegate_->CanResize(this)) {
            // Pinning minimum and maximum to the size just set keeps the window fixed.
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
    // Frameless windows get no title, menu or close hint; maximize and minimize buttons are added
    // only when the delegate allows them.
    Qt::WindowFlags flags = Qt::Window;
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
    // No delegate means the window always closes; CanClose returning false leaves it as it is.
    if (!delegate_ || delegate_->CanClose(this))
        destroyNow();
}

void WindowImpl::SetTitle(const CefString &title)
{
    if (window_)
        window_->setTitle(toQString(title));
}

CefString WindowImpl::GetTitle()
{
    return window_ ? toCefString(window_->title()) : CefString();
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
