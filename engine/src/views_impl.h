#pragma once

#include <QWindow>
#include <vector>

#include "cef_views.h"

namespace engine {

class BrowserImpl;
class WindowImpl;

// The native top-level window of a views window: it asks its owner before it
// closes and keeps its child views filling it.
class TopLevelWindow : public QWindow {
    Q_OBJECT

public:
    explicit TopLevelWindow(WindowImpl *owner);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    WindowImpl *owner_;
};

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

class WindowImpl : public CefWindow {
public:
    explicit WindowImpl(CefRefPtr<CefWindowDelegate> delegate);
    ~WindowImpl() override;

    // Sets frame and buttons as the delegate asks; before the window is shown.
    void applyDelegateFlags();
    // Closes the window without asking its delegate.
    void destroyNow();
    QWindow *nativeWindow() const { return window_; }
    CefView *focusedView() const { return focusedView_; }
    void setFocusedView(CefView *view) { focusedView_ = view; }

    // CefView
    CefRefPtr<CefWindow> AsWindow() override { return this; }
    CefRefPtr<CefViewDelegate> GetDelegate() override { return delegate_.get(); }
    CefRefPtr<CefWindow> GetWindow() override { return this; }
    CefRefPtr<CefView> GetParentView() override { return nullptr; }
    CefSize GetSize() override;
    bool IsVisible() override;
    bool HasFocus() override;
    void RequestFocus() override;

    // CefPanel
    void AddChildView(CefRefPtr<CefView> view) override;
    size_t GetChildViewCount() override { return children_.size(); }
    CefRefPtr<CefView> GetChildViewAt(int index) override;

    // CefWindow
    void Show() override;
    void Hide() override;
    void Close() override;
    bool IsClosed() override { return closed_; }
    void SetTitle(const CefString &title) override;
    CefString GetTitle() override;
    HWND GetWindowHandle() override;

private:
    friend class TopLevelWindow;
    void layoutChildren();
    QSize firstSize();

    CefRefPtr<CefWindowDelegate> delegate_;
    TopLevelWindow *window_;
    std::vector<CefRefPtr<BrowserViewImpl>> children_;
    CefView *focusedView_ = nullptr;
    bool shown_ = false;
    bool closed_ = false;

    IMPLEMENT_REFCOUNTING(WindowImpl);
};

}  // namespace engine
