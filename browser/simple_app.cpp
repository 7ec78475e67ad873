#include "simple_app.h"

#include <string>

#include "cef_browser.h"
#include "cef_command_line.h"
#include "cef_logging.h"
#include "cef_task.h"
#include "cef_views.h"
#include "simple_handler.h"

namespace {

// Opened when the command line names no page.
constexpr char kDefaultStartPage[] = "http://www.example.com/";

// The delegate of a top-level window that shows one browser view.
class SimpleWindowDelegate : public CefWindowDelegate {
public:
    explicit SimpleWindowDelegate(CefRefPtr<CefBrowserView> browser_view) : browser_view_(browser_view) {}

    CefSize GetPreferredSize(CefRefPtr<CefView>) override { return CefSize(800, 600); }

    void OnWindowCreated(CefRefPtr<CefWindow> window) override
    {
        window->AddChildView(browser_view_);
        window->Show();
        browser_view_->RequestFocus();
    }

    void OnWindowDestroyed(CefRefPtr<CefWindow>) override { browser_view_ = nullptr; }

    bool CanClose(CefRefPtr<CefWindow>) override
    {
        // The window goes only once its browser has agreed to close.
        CefRefPtr<CefBrowser> browser = browser_view_->GetBrowser();
        if (browser)
            return browser->GetHost()->TryCloseBrowser();
        return true;
    }

private:
    CefRefPtr<CefBrowserView> browser_view_;

    IMPLEMENT_REFCOUNTING(SimpleWindowDelegate);
};

// The delegate of a browser view; the engine hands it every pop-up of that
// view, and of those pop-ups in turn.
class SimpleBrowserViewDelegate : public CefBrowserViewDelegate {
public:
    SimpleBrowserViewDelegate() = default;

    bool OnPopupBrowserViewCreated(CefRefPtr<CefBrowserView>, CefRefPtr<CefBrowserView> popup_browser_view,
                                   bool) override
    {
        // Developer-tools pop-ups too get a window of their own.
        CefWindow::CreateTopLevelWindow(new SimpleWindowDelegate(popup_browser_view));
        return true;
    }

private:
    IMPLEMENT_REFCOUNTING(SimpleBrowserViewDelegate);
};

}  // namespace

void SimpleApp::OnContextInitialized()
{
    DCHECK(CefCurrentlyOn(TID_UI));

    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    const bool enable_chrome_runtime = command_line->HasSwitch("enable-chrome-runtime");
    const bool use_views = command_line->HasSwitch("use-views");

    // Told "use-views" alone, even when the Chrome runtime switch keeps the
    // browser out of a views window below.
    CefRefPtr<SimpleHandler> handler(new SimpleHandler(use_views));

    CefBrowserSettings browser_settings;

    std::string url = command_line->GetSwitchValue("url").ToString();
    if (url.empty())
        url = kDefaultStartPage;

    if (use_views && !enable_chrome_runtime) {
        CefRefPtr<CefBrowserView> browser_view = CefBrowserView::CreateBrowserView(
            handler, url, browser_settings, nullptr, nullptr, new SimpleBrowserViewDelegate);
        CefWindow::CreateTopLevelWindow(new SimpleWindowDelegate(browser_view));
    } else {
        CefWindowInfo window_info;
        window_info.SetAsPopup(0 /* no parent */, "popview");
        CefBrowserHost::CreateBrowser(window_info, handler, url, browser_settings, nullptr, nullptr);
    }
}
