// A helper process for tst_simple_app. The engine starts once per process and
// the application object makes the one client handler a process may have, so
// every case runs here, in a process of its own.
//
// The probe starts the engine with SimpleApp, which opens its browser as the
// switches on the command line say, and writes what came of it to standard
// output as key=value lines. Argument 1 names the run:
//   start          the window the browser came up in, its page, the views flag
//   close-window   the views window asked to close while its browser is open
//   close-browser  the browser of the views window closed on its own
//   popups         pop-ups of a page in a views window whose browser view has
//                  the application's browser-view delegate; --opener=<url>
//                  names that page
// Every wait is bounded: one that runs out writes timeout=<what> and the
// probe exits with 1.

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <vector>

#include "api/string_conversion.h"
#include "cef_app.h"
#include "cef_command_line.h"
#include "cef_views.h"
#include "nativewindow.h"
#include "probe.h"
#include "qtwarnings.h"
#include "simple_app.h"
#include "simple_handler.h"
#include "spin.h"
#include "startengine.h"

namespace {

constexpr int kWaitMs = 20000;

QString sizeText(const CefSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width).arg(size.height);
}

// Runs the event loop until condition holds, at most kWaitMs; one that does
// not hold by then is reported.
bool waitFor(const QString &what, const std::function<bool()> &condition)
{
    if (spinUntil(condition, kWaitMs))
        return true;
    report(QStringLiteral("timeout"), what);
    return false;
}

// The engine shows each page in a view of its own whose root item is the web view.
QObject *pageOf(CefRefPtr<CefBrowser> browser)
{
    auto *view = qobject_cast<QQuickView *>(windowWithHandle(browser->GetHost()->GetWindowHandle()));
    return view ? view->rootObject() : nullptr;
}

// Once loaded, a page's title is its own and no longer one made up from the address.
bool loaded(CefRefPtr<CefBrowser> browser)
{
    QObject *page = browser ? pageOf(browser) : nullptr;
    return page && !page->property("url").toUrl().isEmpty() && !page->property("loading").toBool()
           && page->property("loadProgress").toInt() == 100;
}

QString pageTitle(CefRefPtr<CefBrowser> browser)
{
    return pageOf(browser)->property("title").toString();
}

bool hasKeyboardFocus(CefRefPtr<CefBrowser> browser)
{
    QWindow *focus = QGuiApplication::focusWindow();
    return focus && focus == windowWithHandle(browser->GetHost()->GetWindowHandle());
}

bool listed(CefRefPtr<CefBrowser> browser)
{
    SimpleHandler *handler = SimpleHandler::Instance();
    if (!handler)
        return false;
    for (const CefRefPtr<CefBrowser> &open : handler->browsers()) {
        if (open->IsSame(browser))
            return true;
    }
    return false;
}

// The browser the application opened, once its start page has loaded.
CefRefPtr<CefBrowser> startBrowser()
{
    CefRefPtr<CefBrowser> browser;
    waitFor(QStringLiteral("start page"), [&browser] {
        SimpleHandler *handler = SimpleHandler::Instance();
        browser = handler ? handler->FirstBrowser() : nullptr;
        return loaded(browser);
    });
    return loaded(browser) ? browser : nullptr;
}

void reportViewsWindow(const QString &prefix, CefRefPtr<CefBrowserView> view)
{
    CefRefPtr<CefWindow> window = view->GetWindow();
    report(prefix + QLatin1String("window_title"), engine::toQString(window->GetTitle()));
    report(prefix + QLatin1String("window_visible"), window->IsVisible());
    report(prefix + QLatin1String("window_size"), sizeText(window->GetSize()));
    report(prefix + QLatin1String("children"), QString::number(window->GetChildViewCount()));
    report(prefix + QLatin1String("child_is_browser_view"), window->GetChildViewAt(0) == view);
    report(prefix + QLatin1String("view_visible"), view->IsVisible());
    report(prefix + QLatin1String("view_focused"), view->HasFocus());
    // What the window's delegate asks for, for the window and for the browser view.
    CefRefPtr<CefViewDelegate> delegate = window->GetDelegate();
    report(prefix + QLatin1String("preferred_size"), delegate ? sizeText(delegate->GetPreferredSize(window))
                                                                    + QLatin1Char(',')
                                                                    + sizeText(delegate->GetPreferredSize(view))
                                                              : QStringLiteral("none"));
}

// A views window whose browser has the handler as its client takes the page's
// title only when the handler was built with the views flag.
bool reportViewsFlag(const CefString &address)
{
    CefRefPtr<CefBrowserView> view = CefBrowserView::CreateBrowserView(SimpleHandler::Instance(), address,
                                                                       CefBrowserSettings(), nullptr, nullptr, nullptr);
    CefRefPtr<CefWindow> window = CefWindow::CreateTopLevelWindow(nullptr);
    window->AddChildView(view);
    window->Show();
    if (!waitFor(QStringLiteral("views flag page"), [&view] { return loaded(view->GetBrowser()); }))
        return false;
    report(QStringLiteral("views_flag"), engine::toQString(window->GetTitle()) == pageTitle(view->GetBrowser()));
    return true;
}

bool runStart()
{
    CefRefPtr<CefBrowser> browser = startBrowser();
    if (!browser)
        return false;
    report(QStringLiteral("address"), engine::toQString(browser->GetMainFrame()->GetURL()));
    report(QStringLiteral("page_title"), pageTitle(browser));
    if (CefRefPtr<CefBrowserView> view = CefBrowserView::GetForBrowser(browser)) {
        report(QStringLiteral("window"), QStringLiteral("views"));
        reportViewsWindow(QString(), view);
        report(QStringLiteral("keyboard_focus"), hasKeyboardFocus(browser));
    } else {
        report(QStringLiteral("window"), QStringLiteral("native"));
        QWindow *window = windowWithHandle(browser->GetHost()->GetWindowHandle());
        report(QStringLiteral("window_title"), window->title());
        report(QStringLiteral("window_visible"), window->isVisible());
        report(QStringLiteral("window_top_level"), window->parent() == nullptr);
    }
    return reportViewsFlag(browser->GetMainFrame()->GetURL());
}

// The browser view the application opened its browser in, once the start page
// has loaded; null (reported) when the browser came up in a native window.
CefRefPtr<CefBrowserView> startBrowserView()
{
    CefRefPtr<CefBrowser> browser = startBrowser();
    if (!browser)
        return nullptr;
    CefRefPtr<CefBrowserView> view = CefBrowserView::GetForBrowser(browser);
    if (!view)
        report(QStringLiteral("window"), QStringLiteral("native"));
    return view;
}

enum class CloseBy { Window, Browser };

// Closes the views window of the application's browser, asking the window or
// the browser, and tells in which order the two went.
bool runClose(CloseBy closeBy)
{
    CefRefPtr<CefBrowserView> view = startBrowserView();
    if (!view)
        return false;
    CefRefPtr<CefBrowser> browser = view->GetBrowser();
    // Holding the window keeps its delegate alive after the window has gone.
    CefRefPtr<CefWindow> window = view->GetWindow();
    QObject::connect(windowWithHandle(window->GetWindowHandle()), &QObject::destroyed, qApp,
                     [browser] { report(QStringLiteral("browser_listed_when_window_went"), listed(browser)); });

    if (closeBy == CloseBy::Window) {
        window->Close();
        report(QStringLiteral("closed_at_first_request"), window->IsClosed());
        window->Close();
        report(QStringLiteral("closed_at_second_request"), window->IsClosed());
    } else {
        browser->GetHost()->CloseBrowser(false);
    }
    if (!waitFor(QStringLiteral("window closed"), [&window] { return window->IsClosed(); }))
        return false;
    report(QStringLiteral("browser_listed"), listed(browser));
    report(QStringLiteral("view_has_browser"), bool(view->GetBrowser()));
    // Only this probe's own reference is left once the delegate has let go.
    report(QStringLiteral("view_held_elsewhere"), !view->HasOneRef());
    return true;
}

// Lets every pop-up through and keeps each browser it is told about.
class PopupClient : public CefClient, public CefLifeSpanHandler {
public:
    std::vector<CefRefPtr<CefBrowser>> browsers;

    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override { browsers.push_back(browser); }
    // Lets go of a closed browser, which still holds this client: kept, neither would be freed.
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override
    {
        browsers.erase(std::remove_if(browsers.begin(), browsers.end(),
                                      [&browser](const CefRefPtr<CefBrowser> &held) { return held->IsSame(browser); }),
                       browsers.end());
    }

private:
    IMPLEMENT_REFCOUNTING(PopupClient);
};

int visibleTopLevelWindows()
{
    int count = 0;
    for (QWindow *window : QGuiApplication::topLevelWindows())
        count += window->isVisible();
    return count;
}

// The opener page opens a pop-up, whose page opens one more. The opener's
// browser view has the delegate of the application's browser view.
bool runPopups()
{
    CefRefPtr<CefBrowserView> appView = startBrowserView();
    if (!appView)
        return false;
    CefRefPtr<CefViewDelegate> appDelegate = appView->GetDelegate();
    auto *browserViewDelegate = dynamic_cast<CefBrowserViewDelegate *>(appDelegate.get());
    report(QStringLiteral("app_view_delegate"), browserViewDelegate != nullptr);
    if (!browserViewDelegate)
        return false;

    CefRefPtr<PopupClient> client(new PopupClient);
    const CefString opener = CefCommandLine::GetGlobalCommandLine()->GetSwitchValue("opener");
    CefRefPtr<CefBrowserView> openerView =
        CefBrowserView::CreateBrowserView(client, opener, CefBrowserSettings(), nullptr, nullptr, browserViewDelegate);
    CefRefPtr<CefWindow> openerWindow = CefWindow::CreateTopLevelWindow(nullptr);
    openerWindow->AddChildView(openerView);
    openerWindow->Show();
    const int windowsBefore = visibleTopLevelWindows();

    const bool allLoaded = waitFor(QStringLiteral("pop-ups"), [&client] {
        if (client->browsers.size() < 3)
            return false;
        for (const CefRefPtr<CefBrowser> &popup : client->browsers) {
            if (!loaded(popup))
                return false;
        }
        return true;
    });
    report(QStringLiteral("browsers"), QString::number(client->browsers.size()));
    if (!allLoaded)
        return false;
    report(QStringLiteral("new_top_level_windows"), QString::number(visibleTopLevelWindows() - windowsBefore));
    for (const CefRefPtr<CefBrowser> &popup : client->browsers) {
        if (popup->IsSame(openerView->GetBrowser()))
            continue;
        const QString prefix =
            QUrl(engine::toQString(popup->GetMainFrame()->GetURL())).path().mid(1) + QLatin1Char('.');
        CefRefPtr<CefBrowserView> popupView = CefBrowserView::GetForBrowser(popup);
        report(prefix + QLatin1String("in_views_window"), popupView && popupView->GetWindow());
        if (!popupView || !popupView->GetWindow())
            continue;
        reportViewsWindow(prefix, popupView);
        report(prefix + QLatin1String("same_delegate"), popupView->GetDelegate() == appDelegate);
        report(prefix + QLatin1String("keyboard_focus"), hasKeyboardFocus(popup));
    }
    return true;
}

bool run(const QString &what)
{
    if (what == QLatin1String("start"))
        return runStart();
    if (what == QLatin1String("close-window"))
        return runClose(CloseBy::Window);
    if (what == QLatin1String("close-browser"))
        return runClose(CloseBy::Browser);
    if (what == QLatin1String("popups"))
        return runPopups();
    report(QStringLiteral("unknown_run"), what);
    return false;
}

}  // namespace

int main(int argc, char *argv[])
{
    QtWarnings::watch();
    QGuiApplication app(argc, argv);
    CefRefPtr<SimpleApp> simpleApp(new SimpleApp);
    if (!startEngine(simpleApp.get())) {
        report(QStringLiteral("engine_started"), false);
        return QtWarnings::finish(1);
    }
    const bool ok = run(QCoreApplication::arguments().value(1));
    CefShutdown();
    return QtWarnings::finish(ok ? 0 : 1);
}
