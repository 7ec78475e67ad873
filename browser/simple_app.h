#pragma once

#include "cef_app.h"

// The application object of the browser process. Once the engine has started
// it opens one browser on the address the command line names, in a views
// window or in a native pop-up window.
class SimpleApp : public CefApp, public CefBrowserProcessHandler {
public:
    SimpleApp() = default;

    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }

    void OnContextInitialized() override;

private:
    IMPLEMENT_REFCOUNTING(SimpleApp);
};
