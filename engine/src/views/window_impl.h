/*
 * Declares the views-API window, which owns a TopLevelWindow and holds its browser views by
 * counted reference in children_, so each stays alive while attached. TopLevelWindow is a friend
 * so its resize handler can call layoutChildren(). shown_ lets only the first Show() place and
 * size the window, and closed_ turns Show, Close, AddChildView and destroyNow into no-ops once the
 * window is destroyed.
 */
#pragma once

#include <vector>

#include "cef_views.h"
#include "views/top_level_window.h"

class QSize;
class QWindow;

namespace engine {

class BrowserViewImpl;
class TopLevelWindow;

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
    // A plain pointer, not a counted reference: it is set by a browser view's RequestFocus and
    // cleared when the window is destroyed.
    CefView *focusedView_ = nullptr;
    bool shown_ = false;
    bool closed_ = false;

    IMPLEMENT_REFCOUNTING(WindowImpl);
};

}  // namespace engine
