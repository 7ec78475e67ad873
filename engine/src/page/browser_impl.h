#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickView>
#include <QRect>
#include <QUrl>

#include "cef_browser.h"
#include "cef_client.h"

class QWindow;

namespace engine {

class BrowserImpl;
class BrowserViewImpl;

// One browser: its page view (a QQuickView holding the engine's web view) and
// its life from creation to close. A browser has one frame, the main frame.
class BrowserImpl : public CefBrowser, public CefBrowserHost, public CefFrame {
public:
    // Registered with the running engine until it has closed.
    static CefRefPtr<BrowserImpl> create(CefRefPtr<CefClient> client);
    static BrowserImpl *from(CefRefPtr<CefBrowser> browser);

    // Builds the hidden page view.
    void createView();
    // Makes the page view a child of a native window, at rect.
    void placeAsChild(HWND parent, const QRect &rect, bool visible);
    // Makes the page view a top-level window.
    void placeAsPopup(const CefWindowInfo &info);
    // Makes the page view fill a views window.
    void placeIn(QWindow *window);
    // Tells the client the browser exists.
    void announce();
    // What CreateBrowser asked for: the page view, placed as the window
    // information says (or a notice there when it cannot be made), announced,
    // loading url.
    void open(const CefWindowInfo &windowInfo, const CefString &url);
    // Closes at once, whatever the client says (engine shutdown).
    void closeNow();
    // The page called window.close(): the client's DoClose decides; a no lets the
    // close go on, and the top-level window that holds the page is asked to close.
    void closeFromPage();

    QQuickView *view() const { return view_; }
    BrowserViewImpl *browserView() const { return browserView_; }
    void setBrowserView(BrowserViewImpl *view) { browserView_ = view; }

    // CefBrowser
    CefRefPtr<CefBrowserHost> GetHost() override { return this; }
    CefRefPtr<CefFrame> GetMainFrame() override { return this; }
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == static_cast<CefBrowser *>(this); }
    int GetIdentifier() override { return id_; }

    // CefBrowserHost and CefFrame
    CefRefPtr<CefBrowser> GetBrowser() override { return this; }
    HWND GetWindowHandle() override;
    void CloseBrowser(bool force_close) override;
    bool TryCloseBrowser() override;

    // CefFrame
    void LoadURL(const CefString &url) override;
    CefString GetURL() override;
    bool IsMain() override { return true; }

private:
    friend class PageEvents;
    enum class CloseState { Open, Closing, Closed };

    explicit BrowserImpl(CefRefPtr<CefClient> client);
    ~BrowserImpl() override;

    void finishClose(bool force);
    void destroyView();
    // status: the name of a WebEngineView.LoadStatus value.
    void loadEvent(const QByteArray &status, int errorCode, const QString &errorString, const QUrl &address);
    void popupRequested(WindowOpenDisposition disposition, const QUrl &target, bool userInitiated);
    void titleChanged(const QString &title);

    const int id_;
    CefRefPtr<CefClient> client_;
    // Null once deleted, also when a parent window of this process took it down with itself.
    QPointer<QQuickView> view_;
    QWindow *foreignParent_ = nullptr;
    BrowserViewImpl *browserView_ = nullptr;
    CloseState closeState_ = CloseState::Open;
    // DoClose has let a close go on; the browser closes without asking again.
    bool closeAgreed_ = false;

    IMPLEMENT_REFCOUNTING(BrowserImpl);
};

}  // namespace engine
