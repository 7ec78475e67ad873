#include "cef_views.h"

#include "page/browser_impl.h"
#include "runtime/runtime.h"
#include "views/browser_view_impl.h"
#include "views/window_impl.h"

// Creates top-level windows and browser views, giving null while no runtime exists, and looks up
// the view that hosts a browser.
CefRefPtr<CefWindow> CefWindow::CreateTopLevelWindow(CefRefPtr<CefWindowDelegate> delegate)
{
    engine::Runtime *runtime = engine::Runtime::instance();
    if (!runtime)
        return nullptr;
    CefRefPtr<engine::WindowImpl> window(new engine::WindowImpl(delegate));
    // Not in the constructor: handing the delegate the window while nothing
    // holds a reference to it yet would destroy it.
    window->applyDelegateFlags();
    // The runtime has the window before OnWindowCreated runs, so the delegate already sees a
    // registered window.
    runtime->add(window.get());
    if (delegate)
        delegate->OnWindowCreated(window.get());
    // The returned reference is taken while the local one still holds the window, so it outlives
    // this function.
    return window.get();
}

CefRefPtr<CefBrowserView> CefBrowserView::CreateBrowserView(CefRefPtr<CefClient> client, const CefString &url,
                                                            const CefBrowserSettings &, CefRefPtr<CefDictionaryValue>,
                                                            CefRefPtr<CefRequestContext>,
                                                            CefRefPtr<CefBrowserViewDelegate> delegate)
{
    if (!engine::Runtime::instance())
        return nullptr;
    return new engine::BrowserViewImpl(client, url, delegate);
}

CefRefPtr<CefBrowserView> CefBrowserView::GetForBrowser(CefRefPtr<CefBrowser> browser)
{
    // Null when the browser does not resolve to an engine browser; otherwise whatever view that
    // browser reports.
    engine::BrowserImpl *impl = engine::BrowserImpl::from(browser);
    return impl ? impl->browserView() : nullptr;
}
