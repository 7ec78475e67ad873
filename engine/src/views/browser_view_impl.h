#pragma once

#include "cef_views.h"

class QWindow;

namespace engine {

class BrowserImpl;
class WindowImpl;

class BrowserViewImpl : public CefBrowserView {
public:
    BrowserViewImpl(CefRefPtr<CefClient> client, const CefString &url, CefRefPtr<CefBrowserViewDelegate> delegate);
    ~BrowserViewImpl() override;

    // The browser is made when the view first goes into a window.
    void attachTo(WindowImpl *window);
    void detachFromWindow() { window_ = nullptr; }
    // Called by the browser once it has closed.
    void browserClosed();
    // A browser for a pop-up of this view's page, in a view of its own.
    CefRefPtr<BrowserImpl> openPopup(CefRefPtr<CefClient> client, const CefBrowserSettings &settings);
    void fill(QWindow *window);

    // CefView
    CefRefPtr<CefBrowserView> AsBrowserView() override { return this; }
    CefRefPtr<CefViewDelegate> GetDelegate() override { return delegate_.get(); }
    CefRefPtr<CefWindow> GetWindow() override;
    CefRefPtr<CefView> GetParentView() override;
    CefSize GetSize() override;
    bool IsVisible() override;
    bool HasFocus() override;
    void RequestFocus() override;

    // CefBrowserView
    CefRefPtr<CefBrowser> GetBrowser() override;

private:
    void makeBrowser();

    CefRefPtr<CefClient> client_;
    CefString url_;
    CefRefPtr<CefBrowserViewDelegate> delegate_;
    CefRefPtr<BrowserImpl> browser_;
    WindowImpl *window_ = nullptr;

    IMPLEMENT_REFCOUNTING(BrowserViewImpl);
};

}  // namespace engine
