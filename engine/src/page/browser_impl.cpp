#include "page/browser_impl.h"

#include <QCloseEvent>
#include <QQuickItem>
#include <QQuickView>
#include <QVariant>
#include <atomic>

#include "api/native_window.h"
#include "api/string_conversion.h"
#include "cef_task.h"
#include "host/page_host.h"
#include "page/meta_access.h"
#include "page/page_events.h"
#include "page/renderer_recovery.h"
#include "runtime/runtime.h"
#include "runtime/unavailable_notice.h"
#include "views/browser_view_impl.h"

namespace engine {
namespace {

// The size the window system would pick is not known here; this is a common one.
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

// As an address bar reads what is typed: a missing scheme means http, never a
// path next to the engine's own files.
QUrl addressFrom(const CefString &url)
{
    return QUrl::fromUserInput(toQString(url));
}

std::atomic<int> g_nextId{1};

}  // namespace

CefRefPtr<BrowserImpl> BrowserImpl::create(CefRefPtr<CefClient> client)
{
    Runtime *runtime = Runtime::instance();
    if (!runtime)
        return nullptr;
    CefRefPtr<BrowserImpl> browser(new BrowserImpl(client));
    runtime->add(browser.get());
    return browser;
}

BrowserImpl *BrowserImpl::from(CefRefPtr<CefBrowser> browser)
{
    return dynamic_cast<BrowserImpl *>(browser.get());
}

BrowserImpl::BrowserImpl(CefRefPtr<CefClient> client) : id_(g_nextId++), client_(client)
{}

BrowserImpl::~BrowserImpl()
{
    destroyView();
}

void BrowserImpl::createView()
{
    Runtime *runtime = Runtime::instance();
    if (view_ || !runtime || closeState_ == CloseState::Closed)
        return;
    view_ = runtime->createPageView();
    if (!view_)
        return;
    new PageEvents(this, view_);
    new RendererRecovery(view_);
    new PageHost(this, view_);
}

void BrowserImpl::placeAsChild(HWND parent, const QRect &rect, bool visible)
{
    if (!view_)
        return;
    // A window of this process is taken as it is, so that the toolkit knows the
    // view is inside it: closing a dialog destroys its native windows, and the
    // toolkit then destroys the view's with them instead of the X server doing it
    // behind its back. Another program's window is wrapped.
    QWindow *parentWindow = ownWindow(parent);
    if (!parentWindow)
        parentWindow = foreignParent_ = QWindow::fromWinId(parent);
    PageHost::of(view_)->placePage(parentWindow, rect);
    if (visible)
        view_->show();
}

void BrowserImpl::placeAsPopup(const CefWindowInfo &info)
{
    if (!view_)
        return;
    view_->setTitle(toQString(info.window_name));
    const int width = info.width == CW_USEDEFAULT ? kDefaultWidth : info.width;
    const int height = info.height == CW_USEDEFAULT ? kDefaultHeight : info.height;
    view_->resize(width, height);
    if (info.x != CW_USEDEFAULT && info.y != CW_USEDEFAULT)
        view_->setPosition(info.x, info.y);
    view_->show();
}

void BrowserImpl::placeIn(QWindow *window)
{
    if (!view_)
        return;
    view_->setParent(window);
    view_->setGeometry(0, 0, window->width(), window->height());
    view_->show();
}

void BrowserImpl::announce()
{
    if (closeState_ == CloseState::Closed || !client_)
        return;
    if (CefRefPtr<CefLifeSpanHandler> handler = client_->GetLifeSpanHandler())
        handler->OnAfterCreated(this);
}

void BrowserImpl::open(const CefWindowInfo &windowInfo, const CefString &url)
{
    // Closed, or the engine shut down, while it waited for the window's first paint.
    if (closeState_ == CloseState::Closed || !Runtime::instance())
        return;
    createView();
    if (!view_) {
        UnavailableNotice::show(windowInfo, toQString(url), QStringLiteral("its page view cannot be made"));
    } else if (isChildWindow(windowInfo)) {
        placeAsChild(windowInfo.parent_window, QRect(windowInfo.x, windowInfo.y, windowInfo.width, windowInfo.height),
                     windowInfo.style & WS_VISIBLE);
    } else {
        placeAsPopup(windowInfo);
    }
    announce();
    LoadURL(url);
}

void BrowserImpl::closeNow()
{
    finishClose(true);
}

void BrowserImpl::closeFromPage()
{
    if (closeState_ != CloseState::Open || !view_)
        return;
    CefRefPtr<BrowserImpl> keepAlive(this);
    CefRefPtr<CefLifeSpanHandler> handler = client_ ? client_->GetLifeSpanHandler() : nullptr;
    if (handler && handler->DoClose(this))
        return;
    closeAgreed_ = true;
    PageHost::of(view_)->closeWindow();
}

HWND BrowserImpl::GetWindowHandle()
{
    return view_ ? view_->winId() : 0;
}

void BrowserImpl::CloseBrowser(bool force_close)
{
    if (closeState_ != CloseState::Open)
        return;
    closeState_ = CloseState::Closing;
    CefRefPtr<BrowserImpl> self(this);
    CefPostTask(TID_UI, CefCreateClosureTask([self, force_close] { self->finishClose(force_close); }));
}

bool BrowserImpl::TryCloseBrowser()
{
    if (closeState_ == CloseState::Closed)
        return true;
    CloseBrowser(false);
    return false;
}

void BrowserImpl::finishClose(bool force)
{
    if (closeState_ == CloseState::Closed)
        return;
    CefRefPtr<BrowserImpl> keepAlive(this);
    CefRefPtr<CefLifeSpanHandler> handler = client_ ? client_->GetLifeSpanHandler() : nullptr;
    // DoClose answering true keeps the browser open; only a shutdown overrides it.
    if (handler && !closeAgreed_ && handler->DoClose(this) && !force) {
        closeState_ = CloseState::Open;
        return;
    }
    destroyView();
    closeState_ = CloseState::Closed;
    if (handler)
        handler->OnBeforeClose(this);
    if (browserView_)
        browserView_->browserClosed();
    if (Runtime *runtime = Runtime::instance())
        runtime->remove(this);
}

void BrowserImpl::destroyView()
{
    if (view_) {
        if (QObject *page = view_->rootObject())
            page->disconnect();
        // A drop-down list opens as the engine's own window inside the page view,
        // and the engine deletes it itself once the page has closed it. Deleted
        // with the view, it would leave the engine a dangling pointer.
        for (QWindow *list : view_->findChildren<QWindow *>(QString(), Qt::FindDirectChildrenOnly))
            Runtime::releaseEngineWindow(list);
        delete view_;
        view_ = nullptr;
    }
    delete foreignParent_;
    foreignParent_ = nullptr;
}

void BrowserImpl::LoadURL(const CefString &url)
{
    if (url.empty() || closeState_ == CloseState::Closed)
        return;
    // Like the engine it stands for, a load starts after the caller returns; a
    // page event handler may be the caller.
    CefRefPtr<BrowserImpl> self(this);
    const QUrl address = addressFrom(url);
    CefPostTask(TID_UI, CefCreateClosureTask([self, address] {
                    if (self->view_)
                        self->view_->rootObject()->setProperty("url", address);
                }));
}

CefString BrowserImpl::GetURL()
{
    if (!view_)
        return CefString();
    return toCefString(view_->rootObject()->property("url").toUrl().toString(QUrl::FullyEncoded));
}

void BrowserImpl::loadEvent(const QByteArray &status, int errorCode, const QString &errorString, const QUrl &address)
{
    // Positive codes are HTTP statuses: the server's page stands, as a browser shows it.
    const bool stopped = status == "LoadStoppedStatus";
    if (!client_ || !(stopped || (status == "LoadFailedStatus" && errorCode < 0)))
        return;
    CefRefPtr<CefLoadHandler> handler = client_->GetLoadHandler();
    if (!handler)
        return;
    QString text = stopped ? QStringLiteral("ERR_ABORTED") : errorString;
    if (text.startsWith(QLatin1String("net::")))
        text.remove(0, 5);
    const auto code = static_cast<cef_errorcode_t>(stopped ? ERR_ABORTED : errorCode);
    handler->OnLoadError(this, this, code, toCefString(text), toCefString(address.toString(QUrl::FullyEncoded)));
}

void BrowserImpl::popupRequested(WindowOpenDisposition disposition, const QUrl &target, bool userInitiated)
{
    if (!client_ || closeState_ != CloseState::Open)
        return;
    CefRefPtr<CefLifeSpanHandler> handler = client_->GetLifeSpanHandler();
    CefWindowInfo windowInfo;
    windowInfo.SetAsPopup(0, CefString());
    CefRefPtr<CefClient> client = client_;
    CefBrowserSettings settings;
    CefRefPtr<CefDictionaryValue> extraInfo;
    bool noJavascriptAccess = false;
    CefRefPtr<BrowserImpl> keepAlive(this);
    if (handler
        && handler->OnBeforePopup(this, this, toCefString(target.toString(QUrl::FullyEncoded)), CefString(),
                                  disposition, userInitiated, CefPopupFeatures(), windowInfo, client, settings,
                                  extraInfo, &noJavascriptAccess))
        return;
    if (!view_)
        return;

    CefRefPtr<BrowserImpl> popup;
    if (browserView_) {
        popup = browserView_->openPopup(client, settings);
    } else {
        popup = create(client);
        if (popup) {
            popup->createView();
            popup->placeAsPopup(windowInfo);
            CefPostTask(TID_UI, CefCreateClosureTask([popup] { popup->announce(); }));
        }
    }
    if (popup && popup->view_)
        view_->rootObject()->setProperty("adoptingView", QVariant::fromValue<QObject *>(popup->view_->rootObject()));
}

void BrowserImpl::titleChanged(const QString &title)
{
    if (!client_)
        return;
    if (CefRefPtr<CefDisplayHandler> handler = client_->GetDisplayHandler())
        handler->OnTitleChange(this, toCefString(title));
}

}  // namespace engine
