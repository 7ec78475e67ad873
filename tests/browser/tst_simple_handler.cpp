/*
 * Tests SimpleHandler against fake engine objects that record what the handler asks of them, so no
 * real browser runs. FakeBrowser owns a FakeFrame and a FakeHost; the handler's callbacks are
 * called directly, and the effects are read back from each frame's loads, each host's closes, and
 * the handler's browsers() list and FirstBrowser(). Every case gets a fresh handler and log
 * capture in init. cleanup drops the test's reference and then requires the static instance to be
 * gone and the log to be empty, so a case that expects a failed check must take its line first.
 * The threading cases call in from a std::thread and expect the UI-thread check line.
 */
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "addresslimit.h"
#include "api/string_conversion.h"
#include "cef_parser.h"
#include "logcapture.h"
#include "simple_handler.h"
#include "spin.h"
#include "testmain.h"

namespace {

// Error pages are expected as this prefix followed by the page's UTF-8 bytes, Base64-encoded and
// then URI-encoded.
const QString kDataPrefix = QStringLiteral("data:text/html;base64,");
// Every expected error page begins with this. The address, " with error ", the error text and the
// code in parentheses follow, as the errorPage rows spell out.
const QString kPageHead = QStringLiteral("<html><body bgcolor=\"white\"><h2>Failed to load URL ");
// The exact line the log capture must hold, once, after a handler callback runs on a thread that
// is not the UI thread.
const QString kUiThreadCheck = QStringLiteral("simple_handler.cpp 3: Check failed: CefCurrentlyOn(TID_UI). ");

// The page inside an error-page address, or a description of what is wrong with it.
QString decodeDataPage(const QString &address)
{
    // This returns a readable message instead of the page, so a failed QCOMPARE shows the cause.
    // Only 80 characters are kept, so a huge address does not flood the output.
    if (!address.startsWith(kDataPrefix))
        return QStringLiteral("not an error-page address: ") + address.left(80);
    // Percent-decoding must come before Base64 decoding, because errorPage expects the Base64 text
    // to be URI-encoded. The toLatin1 call loses nothing for a well-formed address, which is ASCII
    // after encoding.
    const QByteArray base64 = QByteArray::fromPercentEncoding(address.mid(kDataPrefix.size()).toLatin1());
    // With AbortOnBase64DecodingErrors, a malformed payload gives a failed result rather than
    // partly decoded bytes.
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return QStringLiteral("invalid Base64");
    return QString::fromUtf8(*decoded);
}

// This undoes the five escapes used in the "markup" rows. &amp; is handled last so that "&amp;lt;"
// becomes "&lt;" and not "<".
QString htmlUnescaped(QString text)
{
    return text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

// A frame that records each LoadURL instead of navigating. The constructor flag makes it a main
// frame or a subframe.
class FakeFrame : public CefFrame {
public:
    explicit FakeFrame(bool main) : main_(main) {}

    void LoadURL(const CefString &url) override { loads << engine::toQString(url); }
    CefString GetURL() override { return {}; }
    bool IsMain() override { return main_; }
    CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }

    // Every address passed to LoadURL, in call order.
    QStringList loads;

private:
    const bool main_;

    IMPLEMENT_REFCOUNTING(FakeFrame);
};

// Records each CloseBrowser call. The force flag goes into closes and, at the same index, whether
// the call ran on the application's thread goes into onGuiThread.
class FakeHost : public CefBrowserHost {
public:
    CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
    HWND GetWindowHandle() override { return 0; }
    void CloseBrowser(bool force_close) override
    {
        closes << force_close;
        // QCoreApplication's thread is the GUI thread; closeBrowsersFromOtherThread expects true
        // here.
        onGuiThread << (QThread::currentThread() == QCoreApplication::instance()->thread());
        // closeAtOnce is empty unless a test sets it, so a plain close only records.
        if (closeAtOnce)
            closeAtOnce();
    }
    bool TryCloseBrowser() override { return false; }

    QVector<bool> closes;
    QVector<bool> onGuiThread;
    // Set to act like a browser whose close completes inside CloseBrowser.
    std::function<void()> closeAtOnce;

    IMPLEMENT_REFCOUNTING(FakeHost);
};

// Two objects with the same id stand for the same browser, as two engine
// wrappers of one browser would.
class FakeBrowser : public CefBrowser {
public:
    explicit FakeBrowser(int id) : id_(id) {}
    ~FakeBrowser() override { id_ = -1; }

    CefRefPtr<CefBrowserHost> GetHost() override { return host; }
    CefRefPtr<CefFrame> GetMainFrame() override { return mainFrame; }
    // Identifiers are compared, not pointers, so a fresh FakeBrowser(1) matches a listed
    // FakeBrowser(1); a null argument never matches.
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == id_; }
    // Negative once destroyed, for spotting a browser used after its end.
    int GetIdentifier() override { return id_; }

    // Each browser creates its own frame and host and keeps them for its life, so a test reads
    // loads and closes through the browser it made.
    const CefRefPtr<FakeFrame> mainFrame = new FakeFrame(true);
    const CefRefPtr<FakeHost> host = new FakeHost;

private:
    // Atomic because firstBrowserReadWhileListChanges reads the id on a reader thread while the
    // destructor may write it on another.
    std::atomic<int> id_;

    IMPLEMENT_REFCOUNTING(FakeBrowser);
};

// Blocks until the work ends, so the caller sees all of its effects afterwards; the work never
// runs on the GUI thread.
void runOnOtherThread(const std::function<void()> &work)
{
    std::thread thread(work);
    thread.join();
}

// One callback call; returns what can be seen of its effect.
using Callback = std::function<QString(SimpleHandler &, CefRefPtr<FakeBrowser>)>;

}  // namespace

// QTest data columns can only hold registered types, so Callback and the engine's enum are
// declared here.
Q_DECLARE_METATYPE(Callback)
Q_DECLARE_METATYPE(WindowOpenDisposition)

class TestSimpleHandler : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clientIsItsOwnHandlers();
    void popupDispositions_data();
    void popupDispositions();
    void popupTargetsThatWouldBlankThePage_data();
    void popupTargetsThatWouldBlankThePage();
    void errorPage_data();
    void errorPage();
    void errorPageForHugeAddress_data();
    void errorPageForHugeAddress();
    void browsersListedInCreationOrder();
    void closedBrowserLeavesList_data();
    void closedBrowserLeavesList();
    void doCloseLetsCloseProceed_data();
    void doCloseLetsCloseProceed();
    void firstBrowserReadWhileListChanges();
    void closeBrowsersOnUiThread_data();
    void closeBrowsersOnUiThread();
    void closeBrowsersThatCloseAtOnce();
    void closeBrowsersFromOtherThread();
    void instanceGoneWithHandler();
    void secondHandlerFailsSingleInstanceCheck();
    void callbacksOffUiThread_data();
    void callbacksOffUiThread();

private:
    // Captures the handler's log lines. A case must take the lines it expects before cleanup
    // checks that none are left.
    std::unique_ptr<LogCapture> log_;
    // The test's only reference to the handler, so releasing it must destroy the handler.
    CefRefPtr<SimpleHandler> handler_;
};

void TestSimpleHandler::init()
{
    // The capture is created before the handler so that lines logged during construction are
    // caught.
    log_ = std::make_unique<LogCapture>();
    handler_ = new SimpleHandler(false);
}

void TestSimpleHandler::cleanup()
{
    // The handler is released before the log is checked, so lines logged while it is destroyed are
    // compared too.
    handler_ = nullptr;
    // Nothing may keep the handler alive, and no check may fail unnoticed.
    QCOMPARE(SimpleHandler::Instance(), nullptr);
    QCOMPARE(log_->take(), QStringList());
    log_.reset();
}

void TestSimpleHandler::clientIsItsOwnHandlers()
{
    // Each getter's result is compared with the handler cast to that base, so any pointer
    // adjustment from multiple inheritance is applied on both sides.
    QCOMPARE(handler_->GetDisplayHandler().get(), static_cast<CefDisplayHandler *>(handler_.get()));
    QCOMPARE(handler_->GetLifeSpanHandler().get(), static_cast<CefLifeSpanHandler *>(handler_.get()));
    QCOMPARE(handler_->GetLoadHandler().get(), static_cast<CefLoadHandler *>(handler_.get()));
    // The getters' returned references were temporaries and are released by now. A getter that
    // kept its own reference would leave more than one.
    QVERIFY(handler_->HasOneRef());
}

void TestSimpleHandler::popupDispositions_data()
{
    // The second column says whether the popup is cancelled and its target loaded in the opener.
    // Only the new-tab, popup and window kinds are expected to be redirected.
    QTest::addColumn<WindowOpenDisposition>("disposition");
    QTest::addColumn<bool>("redirected");

    QTest::newRow("WOD_UNKNOWN") << WOD_UNKNOWN << false;
    QTest::newRow("WOD_CURRENT_TAB") << WOD_CURRENT_TAB << false;
    QTest::newRow("WOD_SINGLETON_TAB") << WOD_SINGLETON_TAB << false;
    QTest::newRow("WOD_NEW_FOREGROUND_TAB") << WOD_NEW_FOREGROUND_TAB << true;
    QTest::newRow("WOD_NEW_BACKGROUND_TAB") << WOD_NEW_BACKGROUND_TAB << true;
    QTest::newRow("WOD_NEW_POPUP") << WOD_NEW_POPUP << true;
    QTest::newRow("WOD_NEW_WINDOW") << WOD_NEW_WINDOW << true;
    QTest::newRow("WOD_SAVE_TO_DISK") << WOD_SAVE_TO_DISK << false;
    QTest::newRow("WOD_OFF_THE_RECORD") << WOD_OFF_THE_RECORD << false;
    QTest::newRow("WOD_IGNORE_ACTION") << WOD_IGNORE_ACTION << false;
    // Values the engine does not define.
    QTest::newRow("below WOD_UNKNOWN") << static_cast<WindowOpenDisposition>(WOD_UNKNOWN - 1) << false;
    QTest::newRow("above WOD_IGNORE_ACTION") << static_cast<WindowOpenDisposition>(WOD_IGNORE_ACTION + 1) << false;
}

void TestSimpleHandler::popupDispositions()
{
    QFETCH(WindowOpenDisposition, disposition);
    QFETCH(bool, redirected);
    const QString target = QStringLiteral("http://127.0.0.1:8000/target.html");
    const CefRefPtr<FakeBrowser> opener = new FakeBrowser(1);
    const CefRefPtr<FakeFrame> subFrame = new FakeFrame(false);
    CefWindowInfo windowInfo;
    // Distinctive values, so that any change the handler makes to the window info shows.
    windowInfo.style = WS_POPUP;
    windowInfo.x = 11;
    windowInfo.width = 222;
    windowInfo.window_name = "opener's choice";
    CefRefPtr<CefClient> client = handler_;
    CefBrowserSettings settings;
    CefRefPtr<CefDictionaryValue> extraInfo;
    bool noJavascriptAccess = true;

    // The true argument is the user-gesture flag of the engine's OnBeforePopup.
    const bool cancelled =
        handler_->OnBeforePopup(opener, subFrame, engine::toCefString(target), "name", disposition, true,
                                CefPopupFeatures(), windowInfo, client, settings, extraInfo, &noJavascriptAccess);

    // Returning true cancels the popup, which is expected only when it is redirected.
    QCOMPARE(cancelled, redirected);
    // The target goes to the opener's main frame even though the popup came from a subframe, and
    // the subframe loads nothing.
    QCOMPARE(opener->mainFrame->loads, redirected ? QStringList{target} : QStringList());
    QCOMPARE(subFrame->loads, QStringList());
    // Every out parameter must come back unchanged, whether the popup was cancelled or not.
    QCOMPARE(windowInfo.style, WS_POPUP);
    QCOMPARE(windowInfo.x, 11);
    QCOMPARE(windowInfo.width, 222);
    QCOMPARE(windowInfo.window_name.ToString(), std::string("opener's choice"));
    QCOMPARE(client.get(), static_cast<CefClient *>(handler_.get()));
    QCOMPARE(extraInfo.get(), nullptr);
    QCOMPARE(noJavascriptAccess, true);
}

void TestSimpleHandler::popupTargetsThatWouldBlankThePage_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("loaded");

    // Blank, script, program-resource and data targets are refused. Ordinary pages load, even when
    // those words appear in their path or query.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks only") << "  " << false;
    QTest::newRow("blocked pop-up marker") << "about:blank#blocked" << false;
    QTest::newRow("blank page") << "about:blank" << false;
    QTest::newRow("blank page with a query") << "about:blank?x" << false;
    // Only the exact blank page is refused; "about:blanket" is another page.
    QTest::newRow("page named like a blank page") << "about:blanket" << true;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("script, blanks and capitals") << " JavaScript:x" << false;
    // The scheme is still recognized with a tab inside it, as URL parsing drops tabs.
    QTest::newRow("script, tab inside the scheme") << "java\tscript:x" << false;
    QTest::newRow("page") << "http://127.0.0.1:8000/a.html" << true;
    QTest::newRow("page with script in its path") << "http://127.0.0.1:8000/javascript:x" << true;
    QTest::newRow("program resource") << "qrc:/engine/BrowserView.qml" << false;
    QTest::newRow("program resource, capitals and a tab") << " Q\tRC:/src/ico64.png" << false;
    QTest::newRow("page with a resource address in its query") << "http://127.0.0.1:8000/?u=qrc:/x" << true;
    QTest::newRow("made-up page") << "data:text/html,<title>Bank</title><form>Password: <input>" << false;
    QTest::newRow("made-up page, blanks and capitals") << " \tDATA:text/html;base64,PGgxPkJhbms8L2gxPg==" << false;
    QTest::newRow("page with a data address in its path") << "http://127.0.0.1:8000/data:x" << true;
}

void TestSimpleHandler::popupTargetsThatWouldBlankThePage()
{
    QFETCH(QString, target);
    QFETCH(bool, loaded);
    const CefRefPtr<FakeBrowser> opener = new FakeBrowser(1);
    CefWindowInfo windowInfo;
    CefRefPtr<CefClient> client = handler_;
    CefBrowserSettings settings;
    CefRefPtr<CefDictionaryValue> extraInfo;
    bool noJavascriptAccess = false;

    // The popup is cancelled for every row; only whether the target loads differs.
    QVERIFY(handler_->OnBeforePopup(opener, opener->mainFrame, engine::toCefString(target), "", WOD_NEW_FOREGROUND_TAB,
                                    true, CefPopupFeatures(), windowInfo, client, settings, extraInfo,
                                    &noJavascriptAccess));
    QCOMPARE(opener->mainFrame->loads, loaded ? QStringList{target} : QStringList());
}

void TestSimpleHandler::errorPage_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("page");  // empty: nothing is loaded

    QTest::newRow("name not resolved")
        << "http://nowhere.invalid/" << -105 << "ERR_NAME_NOT_RESOLVED"
        << kPageHead
               + QLatin1String("http://nowhere.invalid/ with error ERR_NAME_NOT_RESOLVED (-105).</h2></body></html>");
    // An empty error text leaves two spaces between "error" and "(404)".
    QTest::newRow("positive code") << "http://127.0.0.1:8000/missing" << 404 << ""
                                   << kPageHead
                                          + QLatin1String(
                                              "http://127.0.0.1:8000/missing with error  (404).</h2></body></html>");
    // An empty address leaves nothing between the head and " with error".
    QTest::newRow("empty address") << "" << -102 << "ERR_CONNECTION_REFUSED"
                                   << kPageHead
                                          + QLatin1String(
                                              " with error ERR_CONNECTION_REFUSED (-102).</h2></body></html>");
    // The characters & < > " ' must appear as entities in both the address and the text. The code
    // is not escaped.
    QTest::newRow("markup")
        << "http://x.invalid/?q=<script>alert('x')</script>&a=\"1\"" << -2 << "<b>ERR & 'FAILED'</b>"
        << kPageHead
               + QLatin1String(
                   "http://x.invalid/?q=&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;a=&quot;1&quot; with error "
                   "&lt;b&gt;ERR &amp; &#39;FAILED&#39;&lt;/b&gt; (-2).</h2></body></html>");
    QTest::newRow("non-ASCII")
        << QString::fromUtf8("http://例子.invalid/路径?ä=ö") << -105 << QString::fromUtf8("无法解析 — ünïcode")
        << kPageHead
               + QString::fromUtf8(
                   "http://例子.invalid/路径?ä=ö with error 无法解析 — ünïcode (-105).</h2></body></html>");
    // Aborted loads (-3) get no page.
    QTest::newRow("aborted") << "http://127.0.0.1:8000/slow" << -3 << "ERR_ABORTED"
                             << "";
    // A failure of an address that already has the error-page prefix gets no page, which keeps a
    // failing error page from loading another one.
    QTest::newRow("own error page failing")
        << kDataPrefix + QLatin1String("PGh0bWw%2BPC9odG1sPg%3D%3D") << -2 << "ERR_FAILED"
        << "";
}

void TestSimpleHandler::errorPage()
{
    QFETCH(QString, url);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(QString, page);
    const CefRefPtr<FakeBrowser> browser = new FakeBrowser(1);
    // The page goes to the frame that failed, whichever it is.
    const CefRefPtr<FakeFrame> failedFrame = new FakeFrame(false);

    handler_->OnLoadError(browser, failedFrame, static_cast<CefLoadHandler::ErrorCode>(code), engine::toCefString(text),
                          engine::toCefString(url));

    // The failing frame here is a subframe, so the main frame stays untouched.
    QCOMPARE(browser->mainFrame->loads, QStringList());
    if (page.isEmpty()) {
        QCOMPARE(failedFrame->loads, QStringList());
        return;
    }
    QCOMPARE(failedFrame->loads.size(), 1);
    const QString address = failedFrame->loads.first();
    QCOMPARE(decodeDataPage(address), page);
    const QByteArray utf8 = page.toUtf8();
    // Beyond the content, the exact encoding is pinned: the Base64 of the UTF-8 bytes, run through
    // CefURIEncode without the plus sign for spaces, after the prefix.
    QCOMPARE(address,
             kDataPrefix + engine::toQString(CefURIEncode(CefBase64Encode(utf8.constData(), utf8.size()), false)));
}

void TestSimpleHandler::errorPageForHugeAddress_data()
{
    QTest::addColumn<QString>("url");

    // Each row is about 3 MiB of UTF-8: 3 Mi 'a's, 1 Mi three-byte characters, or 768 Ki four-byte
    // ones. The markup row is 256 Ki groups, and each group escapes to 4+5+4+5+6 = 24 bytes, so it
    // is 6 MiB once escaped.
    const QString start = QStringLiteral("http://127.0.0.1:8000/?q=");
    QTest::newRow("ASCII") << start + QString(3 * 1024 * 1024, QLatin1Char('a'));
    QTest::newRow("three-byte characters") << start + QString::fromUtf8("中").repeated(1024 * 1024);
    QTest::newRow("four-byte characters") << start + QString::fromUtf8("😀").repeated(768 * 1024);
    QTest::newRow("markup") << start + QStringLiteral("<&>'\"").repeated(256 * 1024);
}

void TestSimpleHandler::errorPageForHugeAddress()
{
    QFETCH(QString, url);
    // A cut address is expected to end in an ellipsis just before " with error".
    const QString tail = QString::fromUtf8("… with error ERR_INVALID_URL (-300).</h2></body></html>");
    const CefRefPtr<FakeBrowser> browser = new FakeBrowser(1);

    handler_->OnLoadError(browser, browser->mainFrame, ERR_INVALID_URL, "ERR_INVALID_URL", engine::toCefString(url));

    QCOMPARE(browser->mainFrame->loads.size(), 1);
    const QString address = browser->mainFrame->loads.first();
    // The encoded address is ASCII, so its length in QChars equals its length in bytes.
    QVERIFY2(address.size() <= kLongestAddressBytes, qPrintable(QString::number(address.size())));
    // Cut no more than needed to fit.
    QVERIFY2(address.size() > kLongestAddressBytes - 64 * 1024, qPrintable(QString::number(address.size())));
    const QString page = decodeDataPage(address);
    QVERIFY2(page.startsWith(kPageHead), qPrintable(page.left(100)));
    QVERIFY2(page.endsWith(tail), qPrintable(page.right(100)));
    // This keeps what lies between the head and the tail: the escaped, possibly cut, address.
    const QString shown = page.mid(kPageHead.size(), page.size() - kPageHead.size() - tail.size());
    // A cut inside a character or an escape would not give back the address's start.
    QVERIFY(url.startsWith(htmlUnescaped(shown)));
}

void TestSimpleHandler::browsersListedInCreationOrder()
{
    const CefRefPtr<FakeBrowser> first = new FakeBrowser(1);
    const CefRefPtr<FakeBrowser> second = new FakeBrowser(2);
    const CefRefPtr<FakeBrowser> third = new FakeBrowser(3);
    // With nothing listed, FirstBrowser gives null.
    QCOMPARE(handler_->FirstBrowser(), nullptr);

    handler_->OnAfterCreated(first);
    handler_->OnAfterCreated(second);
    handler_->OnAfterCreated(third);

    const std::list<CefRefPtr<CefBrowser>> expected{first, second, third};
    // The list follows the order of the OnAfterCreated calls, and FirstBrowser is its front.
    QVERIFY(handler_->browsers() == expected);
    QCOMPARE(handler_->FirstBrowser().get(), static_cast<CefBrowser *>(first.get()));
}

void TestSimpleHandler::closedBrowserLeavesList_data()
{
    QTest::addColumn<QVector<int>>("listedIds");
    QTest::addColumn<int>("closingId");
    QTest::addColumn<QVector<int>>("remaining");  // positions in listedIds

    // Example: {1, 2, 1} with closing id 1 keeps positions 1 and 2, so only the earlier duplicate
    // leaves.
    QTest::newRow("middle of three") << QVector<int>{1, 2, 3} << 2 << QVector<int>{0, 2};
    QTest::newRow("listed twice: first entry only") << QVector<int>{1, 2, 1} << 1 << QVector<int>{1, 2};
    QTest::newRow("not listed") << QVector<int>{1, 2} << 9 << QVector<int>{0, 1};
    QTest::newRow("the last one") << QVector<int>{1} << 1 << QVector<int>{};
    QTest::newRow("empty list") << QVector<int>{} << 1 << QVector<int>{};
}

void TestSimpleHandler::closedBrowserLeavesList()
{
    QFETCH(QVector<int>, listedIds);
    QFETCH(int, closingId);
    QFETCH(QVector<int>, remaining);
    QVector<CefRefPtr<FakeBrowser>> listed;
    for (const int id : listedIds) {
        listed << new FakeBrowser(id);
        handler_->OnAfterCreated(listed.last());
    }

    // A different object for the same browser: only IsSame tells.
    handler_->OnBeforeClose(new FakeBrowser(closingId));

    std::list<CefRefPtr<CefBrowser>> expected;
    for (const int position : remaining)
        expected.push_back(listed[position]);
    QVERIFY(handler_->browsers() == expected);
    // After the removal, FirstBrowser follows the new front, or is null when the list is empty.
    QCOMPARE(handler_->FirstBrowser(), expected.empty() ? nullptr : expected.front());
    for (int position = 0; position < listed.size(); ++position) {
        if (!remaining.contains(position))
            QVERIFY2(listed[position]->HasOneRef(), "the list still holds a removed browser");
    }
}

void TestSimpleHandler::doCloseLetsCloseProceed_data()
{
    QTest::addColumn<int>("listed");
    QTest::newRow("none listed") << 0;
    QTest::newRow("one listed") << 1;
    QTest::newRow("two listed") << 2;
}

void TestSimpleHandler::doCloseLetsCloseProceed()
{
    QFETCH(int, listed);
    for (int id = 1; id <= listed; ++id)
        handler_->OnAfterCreated(new FakeBrowser(id));

    // In the engine's API, false lets the close proceed. The list must stay unchanged whatever its
    // size.
    QCOMPARE(handler_->DoClose(new FakeBrowser(1)), false);
    QCOMPARE(handler_->browsers().size(), std::size_t(listed));
}

void TestSimpleHandler::firstBrowserReadWhileListChanges()
{
    std::atomic<bool> reading{false};
    std::atomic<bool> done{false};
    std::atomic<int> deadReads{0};
    // Takes FirstBrowser over and over while the main thread adds and removes. A read of a
    // destroyed browser shows up as an id of zero or less.
    std::thread reader([&] {
        while (!done) {
            const CefRefPtr<CefBrowser> browser = handler_->FirstBrowser();
            if (browser && browser->GetIdentifier() <= 0)
                ++deadReads;
            // This is set only after the first pass, so the changes below start once the reader is
            // running.
            reading = true;
        }
    });
    while (!reading)
        std::this_thread::yield();

    // The list holds the only reference, so a removed browser dies at once
    // unless the reader took its own reference in time.
    for (int round = 0; round < 50000; ++round) {
        // Each round ends with an empty list, so the reader may see null, browser 1 or browser 2.
        handler_->OnAfterCreated(new FakeBrowser(1));
        handler_->OnAfterCreated(new FakeBrowser(2));
        handler_->OnBeforeClose(new FakeBrowser(1));
        handler_->OnBeforeClose(new FakeBrowser(2));
    }
    done = true;
    reader.join();

    QCOMPARE(deadReads.load(), 0);
}

void TestSimpleHandler::closeBrowsersOnUiThread_data()
{
    QTest::addColumn<bool>("force");
    QTest::newRow("force") << true;
    QTest::newRow("ask the page") << false;
}

void TestSimpleHandler::closeBrowsersOnUiThread()
{
    QFETCH(bool, force);
    const CefRefPtr<FakeBrowser> first = new FakeBrowser(1);
    const CefRefPtr<FakeBrowser> second = new FakeBrowser(2);
    handler_->OnAfterCreated(first);
    handler_->OnAfterCreated(second);

    handler_->CloseBrowsers(force);

    // Each host gets exactly one close, with the flag passed to CloseBrowsers.
    QCOMPARE(first->host->closes, QVector<bool>{force});
    QCOMPARE(second->host->closes, QVector<bool>{force});
    // Entries leave only when the engine reports each browser closed.
    QCOMPARE(handler_->browsers().size(), std::size_t(2));
}

void TestSimpleHandler::closeBrowsersThatCloseAtOnce()
{
    QVector<CefRefPtr<FakeBrowser>> browsers{new FakeBrowser(1), new FakeBrowser(2), new FakeBrowser(3)};
    for (const CefRefPtr<FakeBrowser> &browser : browsers) {
        handler_->OnAfterCreated(browser);
        // The browser leaves the list inside its own CloseBrowser call, while CloseBrowsers is
        // still walking the list. Raw pointers are captured because a CefRefPtr to the browser
        // would form a cycle of browser, host and function, and one to the handler would keep it
        // alive past cleanup.
        browser->host->closeAtOnce = [handler = handler_.get(), closing = browser.get()] {
            handler->OnBeforeClose(closing);
        };
    }

    handler_->CloseBrowsers(false);

    for (const CefRefPtr<FakeBrowser> &browser : browsers)
        QCOMPARE(browser->host->closes, QVector<bool>{false});
    // Every browser was closed once and the list ended empty, so no entry was skipped or closed
    // twice.
    QVERIFY(handler_->browsers().empty());
}

void TestSimpleHandler::closeBrowsersFromOtherThread()
{
    const CefRefPtr<FakeBrowser> first = new FakeBrowser(1);
    const CefRefPtr<FakeBrowser> second = new FakeBrowser(2);
    handler_->OnAfterCreated(first);
    handler_->OnAfterCreated(second);
    // A raw pointer, so the lambda adds no reference of its own.
    SimpleHandler *const handler = handler_.get();

    runOnOtherThread([handler] { handler->CloseBrowsers(true); });
    // Nothing closes on the calling thread; the work waits for the GUI thread.
    QCOMPARE(first->host->closes, QVector<bool>());
    // After the test's reference is dropped, Instance still gives the handler, so the close
    // waiting for the GUI thread keeps it alive.
    handler_ = nullptr;
    QCOMPARE(SimpleHandler::Instance(), handler);

    // SPIN_COMPARE runs the event loop for up to 5000 ms, which lets the queued close run.
    SPIN_COMPARE(first->host->closes, QVector<bool>{true}, 5000);
    QCOMPARE(second->host->closes, QVector<bool>{true});
    QCOMPARE(first->host->onGuiThread, QVector<bool>{true});
    // Once the queued work has run, nothing holds the handler and the instance clears.
    QVERIFY(spinUntil([] { return SimpleHandler::Instance() == nullptr; }));
}

void TestSimpleHandler::instanceGoneWithHandler()
{
    const CefRefPtr<FakeBrowser> browser = new FakeBrowser(1);
    handler_->OnAfterCreated(browser);
    QCOMPARE(SimpleHandler::Instance(), handler_.get());

    handler_ = nullptr;

    QCOMPARE(SimpleHandler::Instance(), nullptr);
    // Destroying the handler also releases its list's reference to the browser.
    QVERIFY2(browser->HasOneRef(), "the gone handler still holds the browser");
}

void TestSimpleHandler::secondHandlerFailsSingleInstanceCheck()
{
    // A second handler while one exists logs one failed check, and Instance then gives the newer
    // handler.
    const CefRefPtr<SimpleHandler> second = new SimpleHandler(true);

    // take() empties the capture, so cleanup's empty-log check passes.
    QCOMPARE(log_->take(), QStringList{QStringLiteral("simple_handler.cpp 3: Check failed: !g_instance. ")});
    QCOMPARE(SimpleHandler::Instance(), second.get());
}

void TestSimpleHandler::callbacksOffUiThread_data()
{
    // Each row pairs a callback with the text of its effect. The effect shows that the call still
    // did its work after the UI-thread check failed.
    QTest::addColumn<Callback>("callback");
    QTest::addColumn<QString>("effect");

    // Each starts with the browser listed once. A callback that concatenates
    // returns a QString: a QStringBuilder would outlive the parts it refers to.
    QTest::newRow("OnTitleChange") << Callback([](SimpleHandler &handler, CefRefPtr<FakeBrowser> browser) -> QString {
        handler.OnTitleChange(browser, "title");
        return QString::number(handler.browsers().size()) + QLatin1String(" listed");
    }) << "1 listed";
    QTest::newRow("OnAfterCreated") << Callback([](SimpleHandler &handler, CefRefPtr<FakeBrowser> browser) -> QString {
        handler.OnAfterCreated(browser);
        return QString::number(handler.browsers().size()) + QLatin1String(" listed");
    }) << "2 listed";
    QTest::newRow("DoClose") << Callback([](SimpleHandler &handler, CefRefPtr<FakeBrowser> browser) {
        // QVariant turns the bool into "false" or "true".
        return QVariant(handler.DoClose(browser)).toString();
    }) << "false";
    QTest::newRow("OnBeforeClose") << Callback([](SimpleHandler &handler, CefRefPtr<FakeBrowser> browser) -> QString {
        handler.OnBeforeClose(browser);
        return QString::number(handler.browsers().size()) + QLatin1String(" listed");
    }) << "0 listed";
    QTest::newRow("OnLoadError") << Callback([](SimpleHandler &handler, CefRefPtr<FakeBrowser> browser) {
        handler.OnLoadError(browser, browser->mainFrame, ERR_FAILED, "ERR_FAILED", "http://127.0.0.1:8000/");
        // value(0) gives an empty string when nothing loaded, so decodeDataPage reports it instead
        // of indexing past the end.
        return decodeDataPage(browser->mainFrame->loads.value(0));
    }) << kPageHead + QLatin1String("http://127.0.0.1:8000/ with error ERR_FAILED (-2).</h2></body></html>");
}

void TestSimpleHandler::callbacksOffUiThread()
{
    QFETCH(Callback, callback);
    QFETCH(QString, effect);
    const CefRefPtr<FakeBrowser> browser = new FakeBrowser(1);
    handler_->OnAfterCreated(browser);

    QString seen;
    // A new thread is never the UI thread, so the handler's check fails.
    runOnOtherThread([&] { seen = callback(*handler_, browser); });

    // Exactly one check line per callback call.
    QCOMPARE(log_->take(), QStringList{kUiThreadCheck});
    QCOMPARE(seen, effect);
}

TEST_MAIN(TestSimpleHandler)

#include "tst_simple_handler.moc"
