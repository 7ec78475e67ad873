#include "cef_browser.h"

#include "api/native_window.h"
#include "api/string_conversion.h"
#include "cef_task.h"
#include "page/browser_impl.h"
#include "runtime/first_paint.h"
#include "runtime/runtime.h"
#include "runtime/unavailable_notice.h"

void CefWindowInfo::SetAsChild(HWND parent, RECT rect)
{
    style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VISIBLE;
    parent_window = parent;
    x = rect.left;
    y = rect.top;
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
}

void CefWindowInfo::SetAsPopup(HWND parent, const CefString &name)
{
    style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE;
    parent_window = parent;
    x = CW_USEDEFAULT;
    y = CW_USEDEFAULT;
    width = CW_USEDEFAULT;
    height = CW_USEDEFAULT;
    window_name = name;
}

bool CefBrowserHost::CreateBrowser(const CefWindowInfo &windowInfo, CefRefPtr<CefClient> client, const CefString &url,
                                   const CefBrowserSettings &, CefRefPtr<CefDictionaryValue>,
                                   CefRefPtr<CefRequestContext>)
{
    CefRefPtr<engine::BrowserImpl> browser = engine::BrowserImpl::create(client);
    if (!browser) {
        engine::UnavailableNotice::show(windowInfo, engine::toQString(url), engine::Runtime::failure());
        return false;
    }
    // A child's page goes into the program's window once that has been drawn
    // (asked from the event loop, by when the program has shown its window):
    // the web engine starts with the first page and keeps the GUI thread busy.
    CefPostTask(TID_UI, CefCreateClosureTask([browser, windowInfo, url] {
                    engine::afterFirstPaint(
                        engine::isChildWindow(windowInfo) ? engine::ownWindow(windowInfo.parent_window) : nullptr,
                        [browser, windowInfo, url] { browser->open(windowInfo, url); });
                }));
    return true;
}
