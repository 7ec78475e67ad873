#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QWidget>
#include <QWindow>
#include <QtTest>
#include <csignal>
#include <functional>

#include "browser_impl.h"
#include "cef_app.h"
#include "cef_browser.h"
#include "platform.h"
#include "recordingclient.h"
#include "spin.h"
#include "testserver.h"

namespace {

QWindow *windowWithHandle(HWND handle)
{
    for (QWindow *window : QGuiApplication::allWindows()) {
        if (window->handle() && window->winId() == handle)
            return window;
    }
    return nullptr;
}

QByteArray titled(const QByteArray &title, const QByteArray &body = QByteArray())
{
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

// Waits in a running event loop until done() holds, at most timeoutMs.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(20);
    if (!done())
        loop.exec();
    return done();
}

qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // pid (name) state ppid ...; the name may hold blanks and parentheses.
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
}

// The engine's page processes: started by its zygote, which this process started.
QList<qint64> renderers()
{
    QList<qint64> found;
    const qint64 self = QCoreApplication::applicationPid();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const qint64 pid = entry.toLongLong();
        if (pid > 0 && parentOf(parentOf(pid)) == self)
            found << pid;
    }
    return found;
}

// Runs script in the browser's page, as a page's own script would run.
void runScript(CefRefPtr<CefBrowser> browser, const QString &script)
{
    QObject *page = engine::BrowserImpl::from(browser)->view()->rootObject();
    QVERIFY(QMetaObject::invokeMethod(page, "runJavaScript", Q_ARG(QString, script)));
}

// Each value of the page view's enums, by its name, and what the client sees of
// it: a load error ("code text"), a pop-up's disposition, the reason on the page
// shown after a second death of its process. The engine's version must have no
// other values.
struct EnumValue {
    QByteArray key;
    QString seen;
};
const QMap<QByteArray, QList<EnumValue>> kPageEnums = {
    {"LoadStatus",
     {{"LoadStartedStatus", QString()},
      {"LoadStoppedStatus", "-3 ERR_ABORTED"},
      {"LoadSucceededStatus", QString()},
      {"LoadFailedStatus", "-105 ERR_NAME_NOT_RESOLVED"}}},
    {"NewViewDestination",
     {{"NewViewInWindow", QString::number(WOD_NEW_WINDOW)},
      {"NewViewInTab", QString::number(WOD_NEW_FOREGROUND_TAB)},
      {"NewViewInDialog", QString::number(WOD_NEW_POPUP)},
      {"NewViewInBackgroundTab", QString::number(WOD_NEW_BACKGROUND_TAB)}}},
    // The process's exit code is 7 in every case.
    {"RenderProcessTerminationStatus",
     {{"NormalTerminationStatus", "its process ended"},
      {"AbnormalTerminationStatus", "its process ended with exit code 7"},
      // This engine's names for Chromium's numbers (see RendererRecovery).
      {"CrashedTerminationStatus", "its process was killed"},
      {"KilledTerminationStatus", "its process crashed"}}},
};

}  // namespace

// Records the links the page hands to the desktop.
class DesktopRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void handle(const QUrl &url) { opened << url; }
};

class BrowserEngineTest : public QObject {
    Q_OBJECT

private slots:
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
    CefRefPtr<CefBrowser> open(const QString &url);

    TestServer server_;
    CefRefPtr<RecordingClient> client_;
    QWidget *host_ = nullptr;
};

void BrowserEngineTest::initTestCase()
{
    CefSettings settings;
    settings.no_sandbox = 1;
    settings.multi_threaded_message_loop = 1;
    settings.log_severity = LOGSEVERITY_DISABLE;
    QVERIFY(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, nullptr, nullptr));
    QVERIFY2(!CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, nullptr, nullptr),
             "a second start must be refused");
    QVERIFY(server_.start());
    server_.setPage("/hello", titled("Hello"));
    server_.setPage("/missing", titled("Not here", "custom 404 body"), 404);
    server_.setPage("/opener", titled("Opener", "<a id='blank' href='/target' target='_blank'"
                                                " style='position:fixed;inset:0'>new tab</a>"));
    server_.setPage("/scheme", titled("Scheme", "<a href='tencent://AddContact/?uin=1' onclick='document.title=\"clicked\"'"
                                                " style='position:fixed;inset:0'>qq</a>"));
    server_.setPage("/target", titled("Target"));
    server_.setHanging("/hang");
}

void BrowserEngineTest::init()
{
    client_ = new RecordingClient;
    host_ = new QWidget;
    host_->resize(640, 480);
    host_->show();
    QVERIFY(QTest::qWaitForWindowExposed(host_));
}

void BrowserEngineTest::cleanup()
{
    for (const CefRefPtr<CefBrowser> &browser : client_->created)
        browser->GetHost()->CloseBrowser(true);
    QTRY_COMPARE_WITH_TIMEOUT(client_->closed.size(), client_->created.size(), 10000);
    QVERIFY(client_->allCallbacksOnUiThread);
    client_ = nullptr;
    delete host_;
}

void BrowserEngineTest::cleanupTestCase()
{
    CefShutdown();
}

CefRefPtr<CefBrowser> BrowserEngineTest::open(const QString &url)
{
    CefWindowInfo info;
    info.SetAsChild(host_->winId(), RECT{0, 0, 399, 299});
    const int before = client_->created.size();
    if (!CefBrowserHost::CreateBrowser(info, client_.get(), url.toStdString(), CefBrowserSettings(), nullptr,
                                       nullptr))
        return nullptr;
    if (!QTest::qWaitFor([&] { return client_->created.size() > before; }, 10000))
        return nullptr;
    return client_->created.last();
}

void BrowserEngineTest::childBrowserShowsPageInsideParent()
{
    CefRefPtr<CefBrowser> browser = open(server_.url("/hello").toString());
    QVERIFY(browser);
    QTRY_VERIFY_WITH_TIMEOUT(client_->titles.contains("Hello"), 10000);

    const HWND handle = browser->GetHost()->GetWindowHandle();
    QWindow *window = windowWithHandle(handle);
    QVERIFY(window);
    QVERIFY(window->parent());
    QCOMPARE(window->parent()->winId(), host_->winId());
    QCOMPARE(window->geometry(), QRect(0, 0, 399, 299));
    QVERIFY(window->isVisible());
    QCOMPARE(RecordingClient::text(browser->GetMainFrame()->GetURL()), server_.url("/hello").toString());

    QVERIFY(MoveWindow(handle, 0, 0, 500, 350, true));
    QCOMPARE(window->geometry(), QRect(0, 0, 500, 350));
    QVERIFY(!MoveWindow(0, 0, 0, 10, 10, true));
}

void BrowserEngineTest::loadErrors_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("code");  // 0: no error
    QTest::addColumn<QString>("text");

    QTest::newRow("closed port") << QStringLiteral("http://127.0.0.1:%1/").arg(TestServer::closedPort())
                                 << int(ERR_CONNECTION_REFUSED) << "ERR_CONNECTION_REFUSED";
    QTest::newRow("unknown host") << "http://nowhere.invalid/" << int(ERR_NAME_NOT_RESOLVED)
                                  << "ERR_NAME_NOT_RESOLVED";
    QTest::newRow("page") << server_.url("/hello").toString() << 0 << QString();
    QTest::newRow("404 with body") << server_.url("/missing").toString() << 0 << QString();
}

void BrowserEngineTest::loadErrors()
{
    QFETCH(QString, address);
    QFETCH(int, code);
    QFETCH(QString, text);

    QVERIFY(open(address));
    if (code == 0) {
        // The page's title shows that its load has ended.
        QTRY_VERIFY_WITH_TIMEOUT(client_->titles.contains("Hello") || client_->titles.contains("Not here"), 10000);
        QVERIFY(client_->errors.isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(client_->errors.size(), 1, 15000);
    QCOMPARE(client_->errors.first().code, code);
    QCOMPARE(client_->errors.first().text, text);
    QCOMPARE(client_->errors.first().url, address);
}

void BrowserEngineTest::stoppedLoadIsAborted()
{
    QSignalSpy requests(&server_, &TestServer::requested);
    CefRefPtr<CefBrowser> browser = open(server_.url("/hang").toString());
    QVERIFY(browser);
    QTRY_VERIFY_WITH_TIMEOUT(server_.requests().contains("/hang"), 10000);
    QObject *page = engine::BrowserImpl::from(browser)->view()->rootObject();
    QVERIFY(QMetaObject::invokeMethod(page, "stop"));
    QTRY_COMPARE_WITH_TIMEOUT(client_->errors.size(), 1, 10000);
    QCOMPARE(client_->errors.first().code, int(ERR_ABORTED));
    QCOMPARE(client_->errors.first().text, QStringLiteral("ERR_ABORTED"));
    QCOMPARE(client_->errors.first().url, server_.url("/hang").toString());
}

void BrowserEngineTest::popups_data()
{
    QTest::addColumn<QString>("script");     // run by the page, without the user
    QTest::addColumn<bool>("click");         // then a real click on the link that fills the page
    QTest::addColumn<int>("disposition");    // of the request; -1: none reaches the client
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
    // As a browser's pop-up blocker does: only window.open() is reported.
    QTest::newRow("target=_blank clicked by a script") << blank << false << -1 << true;
}

void BrowserEngineTest::popups()
{
    QFETCH(QString, script);
    QFETCH(bool, click);
    QFETCH(int, disposition);
    QFETCH(bool, allow);

    client_->allowPopups = allow;
    CefRefPtr<CefBrowser> opener = open(server_.url("/opener").toString());
    QVERIFY(opener);
    QTRY_VERIFY_WITH_TIMEOUT(client_->titles.contains("Opener"), 10000);
    const int windowsBefore = QGuiApplication::topLevelWindows().size();
    const auto targetLoaded = [this, before = server_.requests().count("/target")] {
        return server_.requests().count("/target") > before;
    };

    if (click) {
        const QString window = QString::number(opener->GetHost()->GetWindowHandle());
        QCOMPARE(QProcess::execute("xdotool", {"mousemove", "--window", window, "100", "100", "click", "1"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(client_->popups.size(), 1, 10000);
    }
    // The title set after the request tells that the script has run to its end.
    runScript(opener, script + QStringLiteral("setTimeout(() => document.title = 'done', 100);"));
    QTRY_VERIFY_WITH_TIMEOUT(client_->titles.contains("done"), 10000);
    if (disposition < 0) {
        QCOMPARE(client_->popups.size(), 0);
        QCOMPARE(client_->created.size(), 1);
        QVERIFY(!targetLoaded());
        QCOMPARE(QGuiApplication::topLevelWindows().size(), windowsBefore);
        return;
    }
    QCOMPARE(client_->popups.size(), 1);
    QCOMPARE(client_->popups.first().disposition, disposition);
    QCOMPARE(client_->popups.first().target, server_.url("/target").toString());
    QCOMPARE(client_->popups.first().userGesture, click);
    QVERIFY(client_->popups.first().opener->IsSame(opener));

    if (allow) {
        QTRY_COMPARE_WITH_TIMEOUT(client_->created.size(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(targetLoaded(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(client_->titles.contains("Target"), 10000);
        QCOMPARE(QGuiApplication::topLevelWindows().size(), windowsBefore + 1);
    } else {
        QCOMPARE(client_->created.size(), 1);
        QVERIFY(!targetLoaded());
        QCOMPARE(QGuiApplication::topLevelWindows().size(), windowsBefore);
    }
}

void BrowserEngineTest::closeRunsDoCloseThenBeforeClose()
{
    CefRefPtr<CefBrowser> browser = open(server_.url("/hello").toString());
    QVERIFY(browser);
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    QVERIFY(!host->TryCloseBrowser());
    QVERIFY2(!host->TryCloseBrowser(), "false while the close is pending");
    QTRY_COMPARE_WITH_TIMEOUT(client_->closed.size(), 1, 10000);
    QCOMPARE(client_->events, QStringList({"created", "doclose", "beforeclose"}));
    QVERIFY(client_->closed.first()->IsSame(browser));
    QVERIFY(host->TryCloseBrowser());
    QCOMPARE(host->GetWindowHandle(), HWND(0));
}

void BrowserEngineTest::unknownSchemeStartsNothing()
{
    DesktopRecorder desktop;
    QDesktopServices::setUrlHandler("tencent", &desktop, "handle");
    CefRefPtr<CefBrowser> browser = open(server_.url("/scheme").toString());
    QVERIFY(browser);
    QTRY_VERIFY_WITH_TIMEOUT(client_->titles.contains("Scheme"), 10000);
    // A real click: the engine lets only user actions reach the desktop. It is
    // also the click after which a careless shutdown crashes at exit.
    const QString window = QString::number(browser->GetHost()->GetWindowHandle());
    QCOMPARE(QProcess::execute("xdotool", {"mousemove", "--window", window, "100", "100", "click", "1"}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(client_->titles.contains("clicked"), 10000);
    // The engine decides about the link in the same task as the click; a round
    // trip through the page after it comes later.
    runScript(browser, "setTimeout(() => document.title = 'done', 100);");
    QTRY_VERIFY_WITH_TIMEOUT(client_->titles.contains("done"), 10000);
    QDesktopServices::unsetUrlHandler("tencent");
    QVERIFY(desktop.opened.isEmpty());
}

void BrowserEngineTest::addressWithoutSchemeIsWebAddress()
{
    CefRefPtr<CefBrowser> browser = open(QStringLiteral("nowhere.invalid"));
    QVERIFY(browser);
    QTRY_COMPARE_WITH_TIMEOUT(client_->errors.size(), 1, 15000);
    QCOMPARE(client_->errors.first().url, QStringLiteral("http://nowhere.invalid/"));
}

void BrowserEngineTest::emptyAddressLoadsNothing()
{
    CefRefPtr<CefBrowser> browser = open(QString());
    QVERIFY(browser);
    QVERIFY(browser->GetHost()->GetWindowHandle());
    QCOMPARE(RecordingClient::text(browser->GetMainFrame()->GetURL()), QString());
    browser->GetMainFrame()->LoadURL(CefString());
    QCOMPARE(RecordingClient::text(browser->GetMainFrame()->GetURL()), QString());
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

    const QString pathAndQuery = QStringLiteral("/hello?a=1&b=2");
    CefRefPtr<CefBrowser> browser = open(server_.url(pathAndQuery).toString());
    QVERIFY(browser);
    QVERIFY(waitUntil([this] { return client_->titles.contains("Hello"); }, 10000));
    const auto loads = [this, pathAndQuery, before = server_.requests().count(pathAndQuery) - 1] {
        return server_.requests().count(pathAndQuery) - before;
    };
    const auto kill = [signal] {
        const QList<qint64> pages = renderers();
        for (const qint64 page : pages)
            ::kill(static_cast<pid_t>(page), signal);
        return !pages.isEmpty();
    };

    QVERIFY(kill());
    QVERIFY2(waitUntil([&loads] { return loads() == 2; }, 10000), "not loaded again");
    QVERIFY(kill());
    QVERIFY2(waitUntil([this] { return client_->titles.contains("Page stopped"); }, 10000), "no message");
    const QString shown = QUrl::fromPercentEncoding(browser->GetMainFrame()->GetURL().ToString().c_str());
    QVERIFY2(shown.contains(QStringLiteral("The page %1 stopped: %2.")
                                .arg(server_.url("/hello?a=1").toString() + "&amp;b=2", reason)),
             qPrintable(shown));
    QCOMPARE(loads(), 2);
    QVERIFY(client_->errors.isEmpty());
}

void BrowserEngineTest::pageEnumValuesByName_data()
{
    QTest::addColumn<QByteArray>("enumName");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("seen");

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

    CefRefPtr<CefBrowser> browser = open(server_.url("/hello").toString());
    QVERIFY(browser);
    QVERIFY(spinUntil([this] { return client_->titles.contains("Hello"); }));
    QObject *page = engine::BrowserImpl::from(browser)->view()->rootObject();
    const QMetaObject *meta = page->metaObject();
    bool known = false;
    const int value = meta->enumerator(meta->indexOfEnumerator(enumName)).keyToValue(key, &known);
    QVERIFY(known);

    QString got;
    if (enumName == "LoadStatus") {
        QVERIFY(QMetaObject::invokeMethod(page, "loadEvent", Q_ARG(int, value), Q_ARG(int, ERR_NAME_NOT_RESOLVED),
                                          Q_ARG(QString, "net::ERR_NAME_NOT_RESOLVED"),
                                          Q_ARG(QUrl, server_.url("/hello"))));
        for (const RecordingClient::LoadError &error : client_->errors)
            got += QString::number(error.code) + ' ' + error.text;
    } else if (enumName == "NewViewDestination") {
        QVERIFY(QMetaObject::invokeMethod(page, "popupRequested", Q_ARG(int, value),
                                          Q_ARG(QUrl, server_.url("/target")), Q_ARG(bool, true)));
        for (const RecordingClient::Popup &popup : client_->popups)
            got += QString::number(popup.disposition);
    } else {
        // The first death reloads the page, the second one soon after says why.
        for (int death = 1; death <= 2; ++death)
            QVERIFY(QMetaObject::invokeMethod(page, "rendererDied", Q_ARG(int, value), Q_ARG(int, 7)));
        QVERIFY(spinUntil([this] { return client_->titles.contains("Page stopped"); }));
        const QString shown = QUrl::fromPercentEncoding(browser->GetMainFrame()->GetURL().ToString().c_str());
        got = QRegularExpression(QStringLiteral("stopped: (.*)\\.</p>")).match(shown).captured(1);
    }
    QCOMPARE(got, seen);
}

void BrowserEngineTest::pageEnumsHaveNoOtherValues()
{
    CefRefPtr<CefBrowser> browser = open(QString());
    QVERIFY(browser);
    const QMetaObject *meta = engine::BrowserImpl::from(browser)->view()->rootObject()->metaObject();
    for (auto it = kPageEnums.cbegin(); it != kPageEnums.cend(); ++it) {
        const QMetaEnum values = meta->enumerator(meta->indexOfEnumerator(it.key()));
        QList<QByteArray> keys;
        for (int i = 0; i < values.keyCount(); ++i)
            keys << values.key(i);
        QList<QByteArray> known;
        for (const EnumValue &value : it.value())
            known << value.key;
        QCOMPARE(keys, known);
    }
}

QTEST_MAIN(BrowserEngineTest)
#include "tst_browser_engine.moc"
