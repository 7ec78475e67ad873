#pragma once

#include "cef_base.h"
#include "cef_string.h"
#include "platform.h"

class CefBrowser;
class CefBrowserHost;
class CefClient;

// Extra data for a new browser's renderer; this engine passes none on.
class CefDictionaryValue : public virtual CefBaseRefCounted {};

// A browser's storage context; every browser shares the engine's one.
class CefRequestContext : public virtual CefBaseRefCounted {};

// How the browser's native window is made.
class CefWindowInfo {
public:
    DWORD ex_style = 0;
    CefString window_name;
    DWORD style = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    HWND parent_window = 0;
    HMENU menu = nullptr;
    int windowless_rendering_enabled = 0;
    int shared_texture_enabled = 0;
    int external_begin_frame_enabled = 0;
    HWND window = 0;

    ~CefWindowInfo() { window_name.clear(); }

    // A visible child window of parent at rect.
    void SetAsChild(HWND parent, RECT rect);
    // A top-level window titled window_name; the window system picks position and size.
    void SetAsPopup(HWND parent, const CefString &window_name);
};

// Per-browser settings. This engine has none it honours: every browser gets the
// engine's defaults.
struct CefBrowserSettings {};

// A frame of a page. Only main frames exist in this engine.
class CefFrame : public virtual CefBaseRefCounted {
public:
    // Navigates the frame; an empty address is ignored.
    virtual void LoadURL(const CefString &url) = 0;
    // The address the frame shows or is loading.
    virtual CefString GetURL() = 0;
    virtual bool IsMain() = 0;
    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
};

class CefBrowser : public virtual CefBaseRefCounted {
public:
    virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
    virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
    virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
    virtual int GetIdentifier() = 0;
};

class CefBrowserHost : public virtual CefBaseRefCounted {
public:
    // Requests a browser; returns at once. The browser is reported later to the
    // client's OnAfterCreated. An empty url loads nothing. Without a running
    // engine it returns false, and a plain notice that names the address and
    // why stands where the browser's window was to be.
    static bool CreateBrowser(const CefWindowInfo &window_info, CefRefPtr<CefClient> client, const CefString &url,
                              const CefBrowserSettings &settings, CefRefPtr<CefDictionaryValue> extra_info,
                              CefRefPtr<CefRequestContext> request_context);

    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    // The browser's native window; 0 once it is gone.
    virtual HWND GetWindowHandle() = 0;
    // Closes the browser: DoClose, then the window goes, then OnBeforeClose.
    virtual void CloseBrowser(bool force_close) = 0;
    // Starts a close when none is pending; true only once the browser has closed.
    virtual bool TryCloseBrowser() = 0;
};
