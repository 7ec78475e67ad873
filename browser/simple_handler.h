#pragma once

#include <list>
#include <mutex>

#include "cef_client.h"

// The browser engine's client: keeps the list of open browsers, keeps pop-ups
// inside the one browser and replaces failed loads with an error page. One
// instance per process, found through Instance().
class SimpleHandler : public CefClient, public CefDisplayHandler, public CefLifeSpanHandler, public CefLoadHandler {
public:
    explicit SimpleHandler(bool views_enabled);
    ~SimpleHandler() override;

    // The live handler or null; no reference is taken.
    static SimpleHandler *Instance();

    // The open browsers in creation order. Unlocked: read it on the UI thread only.
    const std::list<CefRefPtr<CefBrowser>> &browsers() const { return browsers_; }
    // The first open browser or null; safe from any thread.
    CefRefPtr<CefBrowser> FirstBrowser() const;
    // Asks every open browser to close; called off the engine's UI thread, it hops
    // there first (this engine's UI thread is the GUI thread).
    void CloseBrowsers(bool force_close);

    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }

    bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString &target_url,
                       const CefString &target_frame_name, WindowOpenDisposition target_disposition, bool user_gesture,
                       const CefPopupFeatures &popupFeatures, CefWindowInfo &windowInfo, CefRefPtr<CefClient> &client,
                       CefBrowserSettings &settings, CefRefPtr<CefDictionaryValue> &extra_info,
                       bool *no_javascript_access) override;
    void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString &title) override;
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    bool DoClose(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                     const CefString &errorText, const CefString &failedUrl) override;

private:
    const bool views_enabled_;
    std::list<CefRefPtr<CefBrowser>> browsers_;
    // The engine here calls back on the GUI thread, where the dialog's resize path
    // also reads browsers_; the lock (and the hop to the UI thread in
    // CloseBrowsers) keep the class correct against an engine that runs its own
    // UI thread beside the GUI thread.
    mutable std::mutex browsers_mutex_;

    IMPLEMENT_REFCOUNTING(SimpleHandler);
};
