#include "simple_handler.h"

#include <algorithm>
#include <sstream>
#include <string>

#include "cef_app.h"
#include "cef_logging.h"
#include "cef_parser.h"
#include "cef_task.h"
#include "cef_views.h"

namespace {

SimpleHandler *g_instance = nullptr;

constexpr char kErrorPagePrefix[] = "data:text/html;base64,";
// The engine refuses longer addresses, so the error page has to fit in this.
constexpr std::size_t kMaxDataAddressBytes = 2 * 1024 * 1024;
// Marks where a too long address was cut (U+2026, in UTF-8).
constexpr char kCutMark[] = "\xE2\x80\xA6";

// New tabs and windows, which open in the opener's own main frame instead.
bool OpensInMainFrame(WindowOpenDisposition disposition)
{
    switch (disposition) {
    case WOD_NEW_FOREGROUND_TAB:
    case WOD_NEW_BACKGROUND_TAB:
    case WOD_NEW_POPUP:
    case WOD_NEW_WINDOW: return true;
    default: return false;
    }
}

char16_t AsciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// True when the address at i starts with the scheme (lower case, with its
// colon), in any letter case; tabs and line breaks inside the scheme are
// skipped, as the engine's address parsing skips them.
bool StartsWithScheme(const std::u16string &url, std::size_t i, const std::u16string &scheme)
{
    for (const char16_t expected : scheme) {
        while (i < url.size() && (url[i] == u'\t' || url[i] == u'\n' || url[i] == u'\r'))
            ++i;
        if (i == url.size() || AsciiLower(url[i]) != expected)
            return false;
        ++i;
    }
    return true;
}

// Loading a pop-up's target in the main frame would wipe the page when the
// target is no address at all, a blank page (what a script's window.open()
// asks for before it writes into the new window, and the engine's marker for a
// blocked pop-up), or script; it would show the program's own compiled-in
// resources (qrc:) in place of the page; and a data: page, made up by whoever
// asked, would stand where the user's page was, under no site's name. Blanks
// before the address are skipped as the engine skips them.
bool IsNavigable(const std::u16string &url)
{
    std::size_t i = 0;
    while (i < url.size() && url[i] <= u' ')
        ++i;
    if (i == url.size())
        return false;
    const std::u16string blank = u"about:blank";
    if (url.compare(i, blank.size(), blank) == 0
        && (i + blank.size() == url.size() || url[i + blank.size()] == u'#' || url[i + blank.size()] == u'?'))
        return false;
    return !StartsWithScheme(url, i, u"javascript:") && !StartsWithScheme(url, i, u"qrc:")
           && !StartsWithScheme(url, i, u"data:");
}

// Byte-wise is safe on UTF-8: these bytes never occur inside a multi-byte character.
std::string EscapeHtml(const std::string &text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// At most max_bytes of the UTF-8 text, ending on a whole character.
std::string CutUtf8(const std::string &text, std::size_t max_bytes)
{
    if (max_bytes >= text.size())
        return text;
    std::size_t end = max_bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string ComposeErrorPage(const std::string &escaped_url, const std::string &escaped_text, int code)
{
    std::ostringstream page;
    page << "<html><body bgcolor=\"white\"><h2>Failed to load URL " << escaped_url << " with error " << escaped_text
         << " (" << code << ").</h2></body></html>";
    return page.str();
}

std::string ToDataAddress(const std::string &page)
{
    const CefString base64 = CefBase64Encode(page.data(), page.size());
    return kErrorPagePrefix + CefURIEncode(base64, false).ToString();
}

std::string ErrorPageAddress(const std::string &url, const std::string &error_text, int code)
{
    const std::string text = EscapeHtml(error_text);
    std::string address = ToDataAddress(ComposeErrorPage(EscapeHtml(url), text, code));
    // Show less of a huge address so that the page still loads: shrink it in
    // proportion to the excess until the page fits (usually in two rounds).
    std::size_t keep = url.size();
    while (address.size() > kMaxDataAddressBytes && keep > 0) {
        const std::string shown = CutUtf8(url, keep * kMaxDataAddressBytes / address.size());
        keep = shown.size();
        address = ToDataAddress(ComposeErrorPage(EscapeHtml(shown) + kCutMark, text, code));
    }
    return address;
}

}  // namespace

SimpleHandler::SimpleHandler(bool views_enabled) : views_enabled_(views_enabled)
{
    DCHECK(!g_instance);
    g_instance = this;
}

SimpleHandler::~SimpleHandler()
{
    g_instance = nullptr;
    browsers_.clear();
}

SimpleHandler *SimpleHandler::Instance()
{
    return g_instance;
}

CefRefPtr<CefBrowser> SimpleHandler::FirstBrowser() const
{
    const std::lock_guard<std::mutex> lock(browsers_mutex_);
    return browsers_.empty() ? nullptr : browsers_.front();
}

void SimpleHandler::CloseBrowsers(bool force_close)
{
    if (!CefCurrentlyOn(TID_UI)) {
        const CefRefPtr<SimpleHandler> self(this);
        CefPostTask(TID_UI, CefCreateClosureTask([self, force_close] { self->CloseBrowsers(force_close); }));
        return;
    }
    // A copy: a browser may close at once and leave the list while we walk it.
    const std::list<CefRefPtr<CefBrowser>> open = browsers_;
    for (const CefRefPtr<CefBrowser> &browser : open)
        browser->GetHost()->CloseBrowser(force_close);
}

bool SimpleHandler::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, const CefString &target_url,
                                  const CefString &, WindowOpenDisposition target_disposition, bool,
                                  const CefPopupFeatures &, CefWindowInfo &, CefRefPtr<CefClient> &,
                                  CefBrowserSettings &, CefRefPtr<CefDictionaryValue> &, bool *)
{
    if (!OpensInMainFrame(target_disposition))
        return false;
    if (IsNavigable(target_url.ToString16()))
        browser->GetMainFrame()->LoadURL(target_url);
    return true;
}

void SimpleHandler::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString &title)
{
    DCHECK(CefCurrentlyOn(TID_UI));
    if (!views_enabled_)
        return;
    const CefRefPtr<CefBrowserView> view = CefBrowserView::GetForBrowser(browser);
    if (!view)
        return;
    const CefRefPtr<CefWindow> window = view->GetWindow();
    if (window)
        window->SetTitle(title);
}

void SimpleHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser)
{
    DCHECK(CefCurrentlyOn(TID_UI));
    const std::lock_guard<std::mutex> lock(browsers_mutex_);
    browsers_.push_back(browser);
}

bool SimpleHandler::DoClose(CefRefPtr<CefBrowser>)
{
    DCHECK(CefCurrentlyOn(TID_UI));
    return false;
}

void SimpleHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser)
{
    DCHECK(CefCurrentlyOn(TID_UI));
    // Released after the lock: dropping the last reference runs engine code.
    CefRefPtr<CefBrowser> closed;
    bool none_left;
    {
        const std::lock_guard<std::mutex> lock(browsers_mutex_);
        const auto entry =
            std::find_if(browsers_.begin(), browsers_.end(),
                         [&browser](const CefRefPtr<CefBrowser> &listed) { return listed->IsSame(browser); });
        if (entry != browsers_.end()) {
            closed = std::move(*entry);
            browsers_.erase(entry);
        }
        none_left = browsers_.empty();
    }
    if (none_left)
        CefQuitMessageLoop();
}

void SimpleHandler::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                                const CefString &errorText, const CefString &failedUrl)
{
    DCHECK(CefCurrentlyOn(TID_UI));
    if (errorCode == ERR_ABORTED)
        return;
    const std::string url = failedUrl.ToString();
    // Our own error page failing to load must not start a loop of error pages.
    if (url.compare(0, sizeof(kErrorPagePrefix) - 1, kErrorPagePrefix) == 0)
        return;
    frame->LoadURL(ErrorPageAddress(url, errorText.ToString(), errorCode));
}
