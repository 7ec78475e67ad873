/*
 * Runs the browser engine in this test process through Qt Test and checks what a RecordingClient
 * is told. Each test opens browsers as children of a fresh host widget, feeds them pages from a
 * local TestServer, acts on them with real X clicks and page scripts, then compares what the
 * client recorded. initTestCase starts the engine once and registers the served pages. Around
 * every test, init makes a new client and an exposed host window, and cleanup closes the browsers,
 * checks the callback thread and breaks the client's reference cycle with them. CefShutdown runs
 * last, in cleanupTestCase, when no browser is left open.
 */
#include <QDesktopServices>
#include <QQuickItem>
#include <QQuickView>
#include <QWidget>
#include <QWindow>
#include <QtTest>
#include <csignal>

#include "cef_app.h"
#include "cef_browser.h"
#include "nativewindow.h"
#include "page/browser_impl.h"
#include "pageactions.h"
#include "platform.h"
#include "processes.h"
#include "recordingclient.h"
#include "spin.h"
#include "startengine.h"
#include "testmain.h"
#include "testserver.h"

namespace {

// The engine's page processes: started by its zygote, which this process started.
QList<qint64> renderers()
{
    // Walks two generations: each direct child of this process, then that child's own children.
    // Only the grandchildren are collected; the direct children themselves are left out.
    QList<qint64> found;
    // childrenOf is asked once for this process and once per direct child.
    for (const qint64 helper : childrenOf(QCoreApplication::applicationPid()))
        found << childrenOf(helper);
    return found;
}

// Each value of the page view's enums, by its name, and what the client sees of
// it: a load error ("code text"), a pop-up's disposition, the reason on the page
// shown after a second death of its process. The engine's version must have no
// other values.
struct EnumValue {
    // The enumerator's name as the page view's meta-object lists it.
    QByteArray key;
    // What pageEnumValuesByName builds from the client's records for this value; empty when the
    // value leaves no record at all.
    QString seen;
};
// Read two ways. pageEnumValuesByName_data makes one row per entry. pageEnumsHaveNoOtherValues
// compares each list with the meta-enum's keys in order, so the entries must follow the enum's own
// declaration order. The test always sends ERR_NAME_NOT_RESOLVED with a load event, so the stopped
// row expects the client to get -3 ERR_ABORTED in its place, and the started and succeeded rows
// expect no error.
const QMap<QByteArray, QList<EnumValue>> kPageEnums = {
    {"LoadStatus",
     {{"LoadStartedStatus", QString()},
      {"LoadStoppedStatus", QStringLiteral("-3 ERR_ABORTED")},
      {"LoadSucceededStatus", QString()},
      {"LoadFailedStatus", QStringLiteral("-105 ERR_NAME_NOT_RESOLVED")}}},
    {"NewViewDestination",
     {{"NewViewInWindow", QString::number(WOD_NEW_WINDOW)},
      {"NewViewInTab", QString::number(WOD_NEW_FOREGROUND_TAB)},
      {"NewViewInDialog", QString::number(WOD_NEW_POPUP)},
      {"NewViewInBackgroundTab", QString::number(WOD_NEW_BACKGROUND_TAB)}}},
    // The process's exit code is 7 in every case.
    {"RenderProcessTerminationStatus",
     {{"NormalTerminationStatus", QStringLiteral("its process ended")},
      {"AbnormalTerminationStatus", QStringLiteral("its process ended with exit code 7")},
      // This engine's names for Chromium's numbers (see RendererRecovery).
      {"CrashedTerminationStatus", QStringLiteral("its process was killed")},
      {"KilledTerminationStatus", QStringLiteral("its process crashed")}}},
};

}  // namespace

// Records the links the page hands to the desktop.
class DesktopRecorder : public QObject {
    Q_OBJECT
public:
    // Every address handed over, in arrival order.
    QList<QUrl> opened;
public slots:
    // Must stay a slot with this signature: QDesktopServices::setUrlHandler calls it by its name,
    // "handle".
    void handle(const QUrl &url) { opened << url; }
};

class BrowserEngineTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once, then init and cleanup around every row of every test, then
    // cleanupTestCase once at the end.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void childBrowserShowsPageInsideParent();
    void loadErrors_data();
    void loadErrors();
    void stoppedLoadIsAborted();
    void popups_data();
    void popups();
    void framesKeepToTheirSandbox_data();
    void framesKeepToTheirSandbox();
    void closeRunsDoCloseThenBeforeClose();
    void unknownSchemeStartsNothing();
    void addressWithoutSchemeIsWebAddress();
    void emptyAddressLoadsNothing();
    void deadRendererReloadsOnceThenSaysWhy_data();
    void deadRendererReloadsOnceThenSaysWhy();
    void pageEnumValuesByName_data();
    void pageEnumValuesByName();
    void pageEnumsHaveNoOtherValues();

private:
    // Opens url in host_ at 399 by 299; null when the engine does not report the browser in time.
    CefRefPtr<CefBrowser> open(const QString &url);
    bool waitForTitle(const QString &title)
    {
        // titles builds up over the whole test, so a title seen earlier still counts here.
        return spinUntil([&] { return client_->titles.contains(title); });
    }

    // Started once and kept for every test; each test adds its pages to it.
    TestServer server_;
    // Replaced in every init, so each test starts with empty records.
    CefRefPtr<RecordingClient> client_;
    // Created in init and deleted in cleanup, after its browsers are closed.
    QWidget *host_ = nullptr;
};

void BrowserEngineTest::initTestCase()
{
    // Everything below needs a running engine, so a failed start fails the whole case.
    QVERIFY(startEngine());
    // The engine may be started only once per process; a second call must return false.
    QVERIFY2(!startEngine(), "a second start must be refused");
    QVERIFY(server_.start());
    // titledPage gives each page a title that tests wait on to know its load has ended.
    server_.setPage(QStringLiteral("/hello"), titledPage("Hello"));
    server_.setPage(QStringLiteral("/missing"), titledPage("Not here", "custom 404 body"), 404);
    // The link fills the viewport through fixed positioning, so a click at (100, 100) always lands
    // on it.
    server_.setPage(QStringLiteral("/opener"), titledPage("Opener", "<a id='blank' href='/target' target='_blank'"
                                                                    " style='position:fixed;inset:0'>new tab</a>"));
    server_.setPage(QStringLiteral("/scheme"),
                    titledPage("Scheme", "<a href='tencent://AddContact/?uin=1' onclick='document.title=\"clicked\"'"
                                         " style='position:fixed;inset:0'>qq</a>"));
    // Both the pop-up tests and the sandbox frames open this page.
    server_.setPage(QStringLiteral("/target"), titledPage("Target"));
    // Never answers, so a load of it stays in flight until it is stopped.
    server_.setHanging(QStringLiteral("/hang"));
}

void BrowserEngineTest::init()
{
    // The RecordingClient defaults apply: pop-ups are cancelled, and closes go ahead.
    client_ = new RecordingClient;
    // hostWindow returns null when the window is not exposed in time.
    host_ = hostWindow(QSize(640, 480));
    QVERIFY(host_);
}

void BrowserEngineTest::cleanup()
{
    // Forces every created browser closed and waits until each one has reached OnBeforeClose.
    QVERIFY(client_->closeAll());
    // Fails if any callback during the test arrived off the engine's UI thread.
    QVERIFY(client_->allCallbacksOnUiThread);
    // Browsers and client hold each other; clearing the lists lets both be freed.
    client_->forgetBrowsers();
    client_ = nullptr;
    // The browser windows are its children, so it is deleted only after closeAll.
    delete host_;
}

void BrowserEngineTest::cleanupTestCase()
{
    // Safe to run now because every test's cleanup has already closed its browsers.
    CefShutdown();
}

CefRefPtr<CefBrowser> BrowserEngineTest::open(const QString &url)
{
    // childBrowserShowsPageInsideParent checks the browser window's geometry against this
    // rectangle.
    return client_->openIn(host_->winId(), url, QRect(0, 0, 399, 299));
}

void BrowserEngineTest::childBrowserShowsPageInsideParent()
{
    CefRefPtr<CefBrowser> browser = open(server_.url(QStringLiteral("/hello")).toString());
    QVERIFY(browser);
    QVERIFY(waitForTitle(QStringLiteral("Hello")));

    // The engine's native handle for the browser window, which windowWithHandle maps back to a
    // QWindow.
    const HWND handle = browser->GetHost()->GetWindowHandle();
    QWindow *window = windowWithHandle(handle);
    QVERIFY(window);
    QVERIFY(window->parent());
    // The browser window must sit inside the host, not stand as a top-level window.
    QCOMPARE(window->parent()->winId(), host_->winId());
    QCOMPARE(window->geometry(), QRect(0, 0, 399, 299));
    QVERIFY(window->isVisible());
    QCOMPARE(engine::toQString(browser->GetMainFrame()->GetURL()), server_.url(QStringLiteral("/hello")).toString());

    // Moving the native window must show at once in the QWindow's geometry.
    QVERIFY(MoveWindow(handle, 0, 0, 500, 350, true));
    QCOMPARE(window->geometry(), QRect(0, 0, 500, 350));
    // A zero handle makes MoveWindow fail and return false.
    QVERIFY(!MoveWindow(0, 0, 0, 10, 10, true));
}

void BrowserEngineTest::loadErrors_data()
{
    QTest::addColumn<QString>("address");
    // A 0 code row expects a load with no error.
    QTest::addColumn<int>("code");  // 0: no error
    QTest::addColumn<QString>("text");

    // Nothing listens on this port, so the connection is refused.
    QTest::newRow("closed port") << QStringLiteral("http://127.0.0.1:%1/").arg(TestServer::closedPort())
                                 << int(ERR_CONNECTION_REFUSED) << "ERR_CONNECTION_REFUSED";
    QTest::newRow("unknown host") << "http://nowhere.invalid/" << int(ERR_NAME_NOT_RESOLVED) << "ERR_NAME_NOT_RESOLVED";
    // An ordinary page loads and must produce no error.
    QTest::newRow("page") << server_.url(QStringLiteral("/hello")).toString() << 0 << QString();
    // A 404 status with a body counts as a load, not a load error.
    QTest::newRow("404 with body") << server_.url(QStringLiteral("/missing")).toString() << 0 << QString();
}

void BrowserEngineTest::loadErrors()
{
    QFETCH(QString, address);
    QFETCH(int, code);
    QFETCH(QString, text);

    QVERIFY(open(address));
    if (code == 0) {
        // The page's title shows that its load has ended.
        QVERIFY(spinUntil([this] {
            return client_->titles.contains(QLatin1String("Hello"))
                   || client_->titles.contains(QLatin1String("Not here"));
        }));
        QVERIFY(client_->errors.isEmpty());
        return;
    }
    // Name resolution can take a while, so the wait here is 15 seconds.
    QVERIFY(spinUntil([this] { return !client_->errors.isEmpty(); }, 15000));
    // Exactly one error, for the address that was opened.
    QCOMPARE(client_->errors.size(), 1);
    QCOMPARE(client_->errors.first().code, code);
    QCOMPARE(client_->errors.first().text, text);
    QCOMPARE(client_->errors.first().url, address);
}

void BrowserEngineTest::stoppedLoadIsAborted()
{
    CefRefPtr<CefBrowser> browser = open(server_.url(QStringLiteral("/hang")).toString());
    QVERIFY(browser);
    // Waiting until the server has the request makes sure that stop aborts a load that is really
    // in flight.
    QVERIFY(server_.waitForRequest(QStringLiteral("/hang")));
    QObject *page = engine::BrowserImpl::from(browser)->view()->rootObject();
    // stop is called by name on the page view's root item, as the page's own controls would call
    // it.
    QVERIFY(QMetaObject::invokeMethod(page, "stop"));
    QVERIFY(spinUntil([this] { return !client_->errors.isEmpty(); }));
    QCOMPARE(client_->errors.size(), 1);
    QCOMPARE(client_->errors.first().code, int(ERR_ABORTED));
    QCOMPARE(client_->errors.first().text, QStringLiteral("ERR_ABORTED"));
    QCOMPARE(client_->errors.first().url, server_.url(QStringLiteral("/hang")).toString());
}

void BrowserEngineTest::popups_data()
{
    QTest::addColumn<QString>("script");   // run by the page, without the user
    QTest::addColumn<bool>("click");       // then a real click on the link that fills the page
    QTest::addColumn<int>("disposition");  // of the request; -1: none reaches the client
    // Becomes the client's allowPopups for this row.
    QTest::addColumn<bool>("allow");

    const QString open = QStringLiteral("window.open('/target');");
    const QString blank = QStringLiteral("document.getElementById('blank').click();");
    const QString sized = QStringLiteral("window.open('/target', 'x', 'width=300,height=200');");
    QTest::newRow("window.open, cancelled") << open << false << int(WOD_NEW_FOREGROUND_TAB) << false;
    QTest::newRow("target=_blank clicked, cancelled") << QString() << true << int(WOD_NEW_FOREGROUND_TAB) << false;
    QTest::newRow("sized window.open, cancelled") << sized << false << int(WOD_NEW_POPUP) << false;
    QTest::newRow("window.open, allowed") << open << false << int(WOD_NEW_FOREGROUND_TAB) << true;
    QTest::newRow("target=_blank clicked, allowed") << QString() << true << int(WOD_NEW_FOREGROUND_TAB) << true;
    QTest::newRow("sized window.open, allowed") << sized << false << int(WOD_NEW_POPUP) << true;
    // A click run by script is not a user gesture, yet the request must still reach the client.
    QTest::newRow("target=_blank clicked by a script, cancelled")
        << blank << false << int(WOD_NEW_FOREGROUND_TAB) << false;
    QTest::newRow("target=_blank clicked by a script, allowed")
        << blank << false << int(WOD_NEW_FOREGROUND_TAB) << true;
    // A page may write the engine's pop-up report itself, for an address window.open() could not ask for.
    QTest::newRow("forged report of a local file")
        << QStringLiteral("console.debug('\\u2063pop-up request tab file:///etc/hostname');") << false << -1 << true;
    // The forged line names a page address; even so, nothing may reach the client, load or open.
    QTest::newRow("forged report of a page")
        << QStringLiteral("console.debug('\\u2063pop-up request tab ' + new URL('/target', location).href);") << false
        << -1 << true;
}

void BrowserEngineTest::popups()
{
    QFETCH(QString, script);
    QFETCH(bool, click);
    QFETCH(int, disposition);
    QFETCH(bool, allow);

    client_->allowPopups = allow;
    CefRefPtr<CefBrowser> opener = open(server_.url(QStringLiteral("/opener")).toString());
    QVERIFY(opener);
    QVERIFY(waitForTitle(QStringLiteral("Opener")));
    // An allowed pop-up must add exactly one top-level window.
    const int windowsBefore = QGuiApplication::topLevelWindows().size();
    // Counts only /target requests made after this point, so loads in earlier rows do not count.
    const auto targetLoaded = [this, before = server_.requests().count(QStringLiteral("/target"))] {
        return server_.requests().count(QStringLiteral("/target")) > before;
    };

    if (click) {
        // The click comes before the script so that its request is already recorded before the
        // title is set.
        clickAt(opener, QPoint(100, 100));
        QVERIFY(spinUntil([this] { return !client_->popups.isEmpty(); }));
    }
    // The title set right after the request tells that the script has run to
    // its end; what the page asked for reaches the engine first, the same way.
    runScript(opener, script + QStringLiteral("document.title = 'done';"));
    QVERIFY(waitForTitle(QStringLiteral("done")));
    // A forged report must open nothing: no request, no second browser, no /target load, no new
    // window.
    if (disposition < 0) {
        QCOMPARE(client_->popups.size(), 0);
        QCOMPARE(client_->created.size(), 1);
        QVERIFY(!targetLoaded());
        QCOMPARE(QGuiApplication::topLevelWindows().size(), windowsBefore);
        return;
    }
    QCOMPARE(client_->popups.size(), 1);
    QCOMPARE(client_->popups.first().disposition, disposition);
    QCOMPARE(client_->popups.first().target, server_.url(QStringLiteral("/target")).toString());
    // Only the real click counts as a user gesture; script calls and script clicks report false.
    QCOMPARE(client_->popups.first().userGesture, click);
    QVERIFY(client_->popups.first().opener->IsSame(opener));

    if (allow) {
        // The pop-up is created through the same client, so created grows to two.
        QVERIFY(spinUntil([this] { return client_->created.size() == 2; }));
        QVERIFY(spinUntil(targetLoaded));
        QVERIFY(waitForTitle(QStringLiteral("Target")));
        QCOMPARE(QGuiApplication::topLevelWindows().size(), windowsBefore + 1);
    } else {
        // A cancelled request must leave no browser, load or window behind.
        QCOMPARE(client_->created.size(), 1);
        QVERIFY(!targetLoaded());
        QCOMPARE(QGuiApplication::topLevelWindows().size(), windowsBefore);
    }
}

void BrowserEngineTest::framesKeepToTheirSandbox_data()
{
    // A null string gives no sandbox attribute at all.
    QTest::addColumn<QString>("sandbox");  // the frame's sandbox attribute; null: none
    QTest::addColumn<QString>("action");   // the frame's script
    QTest::addColumn<bool>("click");       // run on a real click into the frame, or at once
    // true only where the frame's request must reach the client.
    QTest::addColumn<bool>("reaches");     // a pop-up request reaches the client

    const QString open = QStringLiteral("window.open('/target')");
    const QString link = QStringLiteral("const a = document.createElement('a'); a.href = '/target';"
                                        " a.target = '_blank'; document.body.append(a); a.click()");
    const QString forged =
        QStringLiteral("console.debug('\\u2063pop-up request tab ' + new URL('/target', location).href)");
    // Without a sandbox, a frame from another site may still ask for a pop-up without a user
    // gesture.
    QTest::newRow("frame of another site, window.open") << QString() << open << false << true;
    QTest::newRow("sandboxed, window.open") << "allow-scripts" << open << false << false;
    QTest::newRow("sandboxed, link clicked by its script") << "allow-scripts" << link << false << false;
    QTest::newRow("sandboxed, forged report") << "allow-scripts" << forged << false << false;
    // Adding allow-same-origin must not let the frame get round its sandbox.
    QTest::newRow("sandboxed, same origin allowed, window.open")
        << "allow-scripts allow-same-origin" << open << false << false;
    QTest::newRow("sandboxed, window.open on the user's click") << "allow-scripts" << open << true << false;
    // As the engine treats any frame's: pop-ups the user did not ask for are blocked.
    QTest::newRow("sandbox allows pop-ups, window.open") << "allow-scripts allow-popups" << open << false << false;
    QTest::newRow("sandbox allows pop-ups, window.open on the user's click")
        << "allow-scripts allow-popups" << open << true << true;
}

void BrowserEngineTest::framesKeepToTheirSandbox()
{
    QFETCH(QString, sandbox);
    QFETCH(QString, action);
    QFETCH(bool, click);
    QFETCH(bool, reaches);

    // The frame comes from another site and fills the page; it tells the page when it has acted.
    const QString tag = QString::number(qHash(QString::fromUtf8(QTest::currentDataTag())));
    // With click set, the frame installs its click handler and posts 'ready'; otherwise it acts at
    // once. Either way it posts 'acted' after the action.
    server_.setPage(QLatin1String("/framed/") + tag,
                    QStringLiteral("<body style='margin:0;height:100vh'><script>"
                                   "const act = () => { %1; parent.postMessage('acted', '*') };"
                                   "if (%2) { onclick = act; parent.postMessage('ready', '*') } else act()</script>")
                        .arg(action, click ? QStringLiteral("true") : QStringLiteral("false"))
                        .toUtf8());
    // The framed page is served by this same server; only its host name is changed below.
    QUrl frame = server_.url(QLatin1String("/framed/") + tag);
    // With localhost as its host, the frame's address differs in host from the page that frames
    // it.
    frame.setHost(QStringLiteral("localhost"));
    // The framing page turns each message from the frame into its own title, which is what
    // waitForTitle watches.
    server_.setPage(QLatin1String("/framing/") + tag,
                    QStringLiteral("<body style='margin:0'><iframe %1 src='%2'"
                                   " style='border:0;width:100vw;height:100vh'></iframe>"
                                   "<script>onmessage = event => document.title = event.data</script>")
                        .arg(sandbox.isNull() ? QString() : QLatin1String("sandbox='") + sandbox + QLatin1String("'"),
                             frame.toString())
                        .toUtf8());
    CefRefPtr<CefBrowser> browser = open(server_.url(QLatin1String("/framing/") + tag).toString());
    QVERIFY(browser);
    if (click) {
        // The click is sent only once the frame has its handler installed.
        QVERIFY(waitForTitle(QStringLiteral("ready")));
        clickAt(browser, QPoint(100, 100));
    }
    QVERIFY(waitForTitle(QStringLiteral("acted")));
    if (reaches) {
        QVERIFY(spinUntil([this] { return !client_->popups.isEmpty(); }));
        // The target is resolved against the frame's address, so it carries the frame's host, not
        // the page's.
        QCOMPARE(client_->popups.first().target, frame.resolved(QUrl(QStringLiteral("/target"))).toString());
        QCOMPARE(client_->popups.first().userGesture, click);
    } else {
        // The report would have come before the frame's message; anything later is too late.
        QVERIFY(!spinUntil([this] { return !client_->popups.isEmpty(); }, 1000));
    }
    // allowPopups stays false in this test, so even a request that does reach the client is
    // cancelled.
    QCOMPARE(client_->created.size(), 1);
}

void BrowserEngineTest::closeRunsDoCloseThenBeforeClose()
{
    CefRefPtr<CefBrowser> browser = open(server_.url(QStringLiteral("/hello")).toString());
    QVERIFY(browser);
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    // The first call only starts the close, running DoClose and then OnBeforeClose, and returns
    // false.
    QVERIFY(!host->TryCloseBrowser());
    QVERIFY2(!host->TryCloseBrowser(), "false while the close is pending");
    QVERIFY(spinUntil([this] { return !client_->closed.isEmpty(); }));
    // The exact order of the callbacks is checked, with no repeats.
    QCOMPARE(client_->events,
             QStringList({QStringLiteral("created"), QStringLiteral("doclose"), QStringLiteral("beforeclose")}));
    QVERIFY(client_->closed.first()->IsSame(browser));
    // After OnBeforeClose, the same call returns true and the host no longer has a window.
    QVERIFY(host->TryCloseBrowser());
    QCOMPARE(host->GetWindowHandle(), HWND(0));
}

void BrowserEngineTest::unknownSchemeStartsNothing()
{
    DesktopRecorder desktop;
    // Any hand-off of a link with this scheme to the desktop would be recorded by desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("tencent"), &desktop, "handle");
    CefRefPtr<CefBrowser> browser = open(server_.url(QStringLiteral("/scheme")).toString());
    QVERIFY(browser);
    QVERIFY(waitForTitle(QStringLiteral("Scheme")));
    // A real click: the engine lets only user actions reach the desktop. It is
    // also the click after which a careless shutdown crashes at exit.
    clickAt(browser, QPoint(100, 100));
    QVERIFY(waitForTitle(QStringLiteral("clicked")));
    // The engine decides about the link in the same task as the click; a round
    // trip through the page after it comes later.
    runScript(browser, QStringLiteral("document.title = 'done'"));
    QVERIFY(waitForTitle(QStringLiteral("done")));
    // Removed before the check, since desktop is local and would otherwise outlive its
    // registration.
    QDesktopServices::unsetUrlHandler(QStringLiteral("tencent"));
    QVERIFY(desktop.opened.isEmpty());
}

void BrowserEngineTest::addressWithoutSchemeIsWebAddress()
{
    // Without a scheme, the engine loads the address as http with a trailing slash, and the lookup
    // fails on the .invalid name.
    CefRefPtr<CefBrowser> browser = open(QStringLiteral("nowhere.invalid"));
    QVERIFY(browser);
    QVERIFY(spinUntil([this] { return !client_->errors.isEmpty(); }, 15000));
    QCOMPARE(client_->errors.size(), 1);
    QCOMPARE(client_->errors.first().url, QStringLiteral("http://nowhere.invalid/"));
}

void BrowserEngineTest::emptyAddressLoadsNothing()
{
    // An empty address still makes a browser with a native window.
    CefRefPtr<CefBrowser> browser = open(QString());
    QVERIFY(browser);
    QVERIFY(browser->GetHost()->GetWindowHandle());
    QCOMPARE(engine::toQString(browser->GetMainFrame()->GetURL()), QString());
    // Loading an empty address leaves the main frame's address empty.
    browser->GetMainFrame()->LoadURL(CefString());
    QCOMPARE(engine::toQString(browser->GetMainFrame()->GetURL()), QString());
}

void BrowserEngineTest::deadRendererReloadsOnceThenSaysWhy_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("reason");

    QTest::newRow("killed") << int(SIGKILL) << "its process was killed";
    QTest::newRow("crashed") << int(SIGSEGV) << "its process crashed";
}

void BrowserEngineTest::deadRendererReloadsOnceThenSaysWhy()
{
    QFETCH(int, signal);
    QFETCH(QString, reason);

    // The & in the query checks how the error page escapes the address.
    const QString pathAndQuery = QStringLiteral("/hello?a=1&b=2");
    CefRefPtr<CefBrowser> browser = open(server_.url(pathAndQuery).toString());
    QVERIFY(browser);
    QVERIFY(waitForTitle(QStringLiteral("Hello")));
    // Subtracting one counts the first load, so loads() is 1 now and 2 after a single reload.
    const auto loads = [this, pathAndQuery, before = server_.requests().count(pathAndQuery) - 1] {
        return server_.requests().count(pathAndQuery) - before;
    };
    // Sends the signal to every renderer; returns false when none was found, so a kill that hit
    // nothing fails the test.
    const auto kill = [signal] {
        const QList<qint64> pages = renderers();
        for (const qint64 page : pages)
            ::kill(static_cast<pid_t>(page), signal);
        return !pages.isEmpty();
    };

    QVERIFY(kill());
    // The first death must bring exactly one reload of the same address.
    QVERIFY2(spinUntil([&loads] { return loads() == 2; }), "not loaded again");
    QVERIFY(kill());
    // After a second death the page is not reloaded; an error page titled "Page stopped" is shown
    // instead.
    QVERIFY2(waitForTitle(QStringLiteral("Page stopped")), "no message");
    // The error page's text is read out of its percent-encoded address.
    const QString shown = QUrl::fromPercentEncoding(browser->GetMainFrame()->GetURL().ToString().c_str());
    QVERIFY2(shown.contains(
                 QStringLiteral("The page %1 stopped: %2.")
                     .arg(server_.url(QStringLiteral("/hello?a=1")).toString() + QLatin1String("&amp;b=2"), reason)),
             qPrintable(shown));
    // Still two loads: the second death brought no further reload and no load error.
    QCOMPARE(loads(), 2);
    QVERIFY(client_->errors.isEmpty());
}

void BrowserEngineTest::pageEnumValuesByName_data()
{
    QTest::addColumn<QByteArray>("enumName");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("seen");

    // One row for each key of each enum, named after the key.
    for (auto it = kPageEnums.cbegin(); it != kPageEnums.cend(); ++it) {
        for (const EnumValue &value : it.value())
            QTest::addRow("%s", value.key.constData()) << it.key() << value.key << value.seen;
    }
}

// The page view tells the engine these values as numbers; each means what its name says.
void BrowserEngineTest::pageEnumValuesByName()
{
    QFETCH(QByteArray, enumName);
    QFETCH(QByteArray, key);
    QFETCH(QString, seen);

    CefRefPtr<CefBrowser> browser = open(server_.url(QStringLiteral("/hello")).toString());
    QVERIFY(browser);
    QVERIFY(waitForTitle(QStringLiteral("Hello")));
    QObject *page = engine::BrowserImpl::from(browser)->view()->rootObject();
    const QMetaObject *meta = page->metaObject();
    bool known = false;
    // known stays false when the key or the enum is missing, and the test fails at the next line.
    const int value = meta->enumerator(meta->indexOfEnumerator(enumName)).keyToValue(key, &known);
    QVERIFY(known);

    QString got;
    if (enumName == "LoadStatus") {
        // Passes the error text with its net:: prefix; the seen strings in kPageEnums expect it
        // without, for example "-105 ERR_NAME_NOT_RESOLVED".
        QVERIFY(QMetaObject::invokeMethod(page, "loadEvent", Q_ARG(int, value), Q_ARG(int, ERR_NAME_NOT_RESOLVED),
                                          Q_ARG(QString, QStringLiteral("net::ERR_NAME_NOT_RESOLVED")),
                                          Q_ARG(QUrl, server_.url(QStringLiteral("/hello")))));
        // With no error recorded, got stays empty, which is what the started and succeeded rows
        // expect.
        for (const RecordingClient::LoadError &error : client_->errors)
            got += QString::number(error.code) + QLatin1Char(' ') + error.text;
    } else if (enumName == "NewViewDestination") {
        // Sent as a user gesture, so each request reaches the client with its disposition.
        QVERIFY(QMetaObject::invokeMethod(page, "popupRequested", Q_ARG(int, value),
                                          Q_ARG(QUrl, server_.url(QStringLiteral("/target"))), Q_ARG(bool, true)));
        for (const RecordingClient::Popup &popup : client_->popups)
            got += QString::number(popup.disposition);
    } else {
        // The first death reloads the page, the second one soon after says why.
        for (int death = 1; death <= 2; ++death)
            QVERIFY(QMetaObject::invokeMethod(page, "rendererDied", Q_ARG(int, value), Q_ARG(int, 7)));
        QVERIFY(waitForTitle(QStringLiteral("Page stopped")));
        const QString shown = QUrl::fromPercentEncoding(browser->GetMainFrame()->GetURL().ToString().c_str());
        // Takes the reason between "stopped: " and the closing ".</p>"; empty when there is no
        // match.
        got = QRegularExpression(QStringLiteral("stopped: (.*)\\.</p>")).match(shown).captured(1);
    }
    QCOMPARE(got, seen);
}

void BrowserEngineTest::pageEnumsHaveNoOtherValues()
{
    // No page is needed, only the page view's meta-object.
    CefRefPtr<CefBrowser> browser = open(QString());
    QVERIFY(browser);
    const QMetaObject *meta = engine::BrowserImpl::from(browser)->view()->rootObject()->metaObject();
    for (auto it = kPageEnums.cbegin(); it != kPageEnums.cend(); ++it) {
        const QMetaEnum values = meta->enumerator(meta->indexOfEnumerator(it.key()));
        QList<QByteArray> keys;
        // Keys are taken in declaration order, so both their names and their order must match
        // kPageEnums.
        for (int i = 0; i < values.keyCount(); ++i)
            keys << values.key(i);
        QList<QByteArray> known;
        for (const EnumValue &value : it.value())
            known << value.key;
        QCOMPARE(keys, known);
    }
}

TEST_MAIN(BrowserEngineTest)
#include "tst_browser_engine.moc"
