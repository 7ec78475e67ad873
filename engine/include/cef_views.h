#pragma once

// The views framework: a top-level window (CefWindow) that holds views, among
// them a browser view (CefBrowserView), each driven by a delegate.

#include "cef_base.h"
#include "cef_browser.h"
#include "cef_client.h"
#include "cef_string.h"

struct CefSize {
    int width = 0;
    int height = 0;
    CefSize() = default;
    CefSize(int w, int h) : width(w), height(h) {}
    bool operator==(const CefSize &other) const { return width == other.width && height == other.height; }
    bool IsEmpty() const { return width <= 0 || height <= 0; }
};

struct CefRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    CefRect() = default;
    CefRect(int left, int top, int w, int h) : x(left), y(top), width(w), height(h) {}
    bool IsEmpty() const { return width <= 0 || height <= 0; }
};

class CefView;
class CefWindow;
class CefBrowserView;

class CefViewDelegate : public virtual CefBaseRefCounted {
public:
    // An empty size leaves the choice to the engine.
    virtual CefSize GetPreferredSize(CefRefPtr<CefView> view)
    {
        (void)view;
        return CefSize();
    }
    virtual CefSize GetMinimumSize(CefRefPtr<CefView> view)
    {
        (void)view;
        return CefSize();
    }
    virtual CefSize GetMaximumSize(CefRefPtr<CefView> view)
    {
        (void)view;
        return CefSize();
    }
    virtual void OnFocus(CefRefPtr<CefView> view) { (void)view; }
    virtual void OnBlur(CefRefPtr<CefView> view) { (void)view; }
};

class CefPanelDelegate : public CefViewDelegate {};

class CefWindowDelegate : public CefPanelDelegate {
public:
    virtual void OnWindowCreated(CefRefPtr<CefWindow> window) { (void)window; }
    virtual void OnWindowDestroyed(CefRefPtr<CefWindow> window) { (void)window; }
    virtual CefRefPtr<CefWindow> GetParentWindow(CefRefPtr<CefWindow> window, bool *is_menu, bool *can_activate_menu)
    {
        (void)window, (void)is_menu, (void)can_activate_menu;
        return nullptr;
    }
    virtual CefRect GetInitialBounds(CefRefPtr<CefWindow> window)
    {
        (void)window;
        return CefRect();
    }
    virtual bool IsFrameless(CefRefPtr<CefWindow> window)
    {
        (void)window;
        return false;
    }
    virtual bool CanResize(CefRefPtr<CefWindow> window)
    {
        (void)window;
        return true;
    }
    virtual bool CanMaximize(CefRefPtr<CefWindow> window)
    {
        (void)window;
        return true;
    }
    virtual bool CanMinimize(CefRefPtr<CefWindow> window)
    {
        (void)window;
        return true;
    }
    // Asked when the window is asked to close; false keeps it open.
    virtual bool CanClose(CefRefPtr<CefWindow> window)
    {
        (void)window;
        return true;
    }
};

class CefBrowserViewDelegate : public CefViewDelegate {
public:
    virtual void OnBrowserCreated(CefRefPtr<CefBrowserView> browser_view, CefRefPtr<CefBrowser> browser)
    {
        (void)browser_view, (void)browser;
    }
    virtual void OnBrowserDestroyed(CefRefPtr<CefBrowserView> browser_view, CefRefPtr<CefBrowser> browser)
    {
        (void)browser_view, (void)browser;
    }
    // The delegate of a pop-up's browser view: this one unless overridden.
    virtual CefRefPtr<CefBrowserViewDelegate> GetDelegateForPopupBrowserView(CefRefPtr<CefBrowserView> browser_view,
                                                                             const CefBrowserSettings &settings,
                                                                             CefRefPtr<CefClient> client,
                                                                             bool is_devtools)
    {
        (void)browser_view, (void)settings, (void)client, (void)is_devtools;
        return this;
    }
    // True when the delegate gave the pop-up a window; false lets the engine do it.
    virtual bool OnPopupBrowserViewCreated(CefRefPtr<CefBrowserView> browser_view,
                                           CefRefPtr<CefBrowserView> popup_browser_view, bool is_devtools)
    {
        (void)browser_view, (void)popup_browser_view, (void)is_devtools;
        return false;
    }
};

class CefView : public virtual CefBaseRefCounted {
public:
    virtual CefRefPtr<CefBrowserView> AsBrowserView() { return nullptr; }
    virtual CefRefPtr<CefWindow> AsWindow() { return nullptr; }
    virtual CefRefPtr<CefViewDelegate> GetDelegate() = 0;
    // The top-level window holding this view, or null.
    virtual CefRefPtr<CefWindow> GetWindow() = 0;
    virtual CefRefPtr<CefView> GetParentView() = 0;
    virtual CefSize GetSize() = 0;
    virtual bool IsVisible() = 0;
    virtual bool HasFocus() = 0;
    virtual void RequestFocus() = 0;
};

class CefPanel : public CefView {
public:
    virtual void AddChildView(CefRefPtr<CefView> view) = 0;
    virtual size_t GetChildViewCount() = 0;
    virtual CefRefPtr<CefView> GetChildViewAt(int index) = 0;
};

class CefWindow : public CefPanel {
public:
    // Creates a top-level window; the delegate hears OnWindowCreated once it exists.
    static CefRefPtr<CefWindow> CreateTopLevelWindow(CefRefPtr<CefWindowDelegate> delegate);

    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Asks the window to close; the delegate's CanClose decides.
    virtual void Close() = 0;
    virtual bool IsClosed() = 0;
    virtual void SetTitle(const CefString &title) = 0;
    virtual CefString GetTitle() = 0;
    virtual HWND GetWindowHandle() = 0;
};

class CefBrowserView : public CefView {
public:
    // Creates a browser view; the browser is reported to the client's
    // OnAfterCreated once the view is in a window.
    static CefRefPtr<CefBrowserView> CreateBrowserView(CefRefPtr<CefClient> client, const CefString &url,
                                                       const CefBrowserSettings &settings,
                                                       CefRefPtr<CefDictionaryValue> extra_info,
                                                       CefRefPtr<CefRequestContext> request_context,
                                                       CefRefPtr<CefBrowserViewDelegate> delegate);
    // The browser view showing browser, or null for a browser in a native window.
    static CefRefPtr<CefBrowserView> GetForBrowser(CefRefPtr<CefBrowser> browser);

    // Null before the browser exists and after it has closed.
    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
};
