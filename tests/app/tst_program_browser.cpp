// The built program showing pages: what its browser really holds, seen from
// outside through the engine's DevTools endpoint, and how it ends.

#include <QtTest>

#include "programrun.h"
#include "spin.h"
#include "testmain.h"
#include "testserver.h"

// One local server serves all tests. Each test starts and closes its own ProgramRun, so runs do
// not share a browser.
class ProgramBrowserTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void failedLoadShowsErrorPage_data();
    void failedLoadShowsErrorPage();
    void newWindowLoadsInSameBrowser_data();
    void newWindowLoadsInSameBrowser();
    void emptyAddressShowsEmptyBrowser();
    void nonAsciiAddressReachesBrowserIntact();
    void resourceAddressGivenByUserIsShown();
    void closingExitsPromptlyAndCleanly();

private:
    TestServer server_;
};

void ProgramBrowserTest::initTestCase()
{
    // The pages registered here stay for every test function.
    QVERIFY(server_.start());
    server_.setPage(QStringLiteral("/page"), "<title>Page</title><p>A page</p>");
    server_.setPage(QStringLiteral("/target"), "<title>Target</title><p>The target</p>");
    server_.setPage(QStringLiteral("/中文"), "<title>Non-ASCII</title>");
    server_.setPage(QStringLiteral("/opener/script"), "<title>Opener</title><script>window.open('/target')</script>");
    // Window features make this open request a popup instead of a tab.
    server_.setPage(QStringLiteral("/opener/dialog"),
                    "<title>Opener</title><script>window.open('/target', 'small', 'width=300,height=200')</script>");
    // The link covers the page, so a click anywhere follows it.
    server_.setPage(QStringLiteral("/opener/link"),
                    "<title>Opener</title><body style='margin:0'>"
                    "<a href='/target' target='_blank' style='display:block;width:100vw;height:100vh'>target</a>"
                    "<script>onload = () => requestAnimationFrame(() => fetch('/drawn/link'))</script>");
}

void ProgramBrowserTest::failedLoadShowsErrorPage_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("error");

    // A refused connection and a host under the reserved .invalid domain give the engine's two
    // network errors by name and code.
    QTest::newRow("closed port") << QStringLiteral("http://127.0.0.1:%1/missing").arg(TestServer::closedPort())
                                 << QStringLiteral("ERR_CONNECTION_REFUSED (-102)");
    QTest::newRow("unresolvable host") << QStringLiteral("http://nowhere.invalid/")
                                       << QStringLiteral("ERR_NAME_NOT_RESOLVED (-105)");
}

void ProgramBrowserTest::failedLoadShowsErrorPage()
{
    QFETCH(QString, address);
    QFETCH(QString, error);

    ProgramRun run;
    QVERIFY(run.start({address}));
    QVERIFY(!run.waitForDialog().isEmpty());
    // The error page appears as a base64 data: address; dataAddressContent decodes it so the whole
    // HTML can be compared.
    QVERIFY(
        spinUntil([&] { return run.pageUrls().value(0).startsWith(QLatin1String("data:text/html;base64,")); }, 20000));
    const QStringList urls = run.pageUrls();
    // The error page replaces the failed address, and no second page is listed.
    QCOMPARE(urls.size(), 1);
    QCOMPARE(QString::fromUtf8(dataAddressContent(urls.first())),
             QStringLiteral("<html><body bgcolor=\"white\"><h2>Failed to load URL %1 with error %2.</h2></body></html>")
                 .arg(address, error));
    QCOMPARE(run.closeCleanly(), QString());
}

void ProgramBrowserTest::newWindowLoadsInSameBrowser_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<bool>("click");

    QTest::newRow("window.open") << "/opener/script" << false;
    QTest::newRow("window.open as a small window") << "/opener/dialog" << false;
    QTest::newRow("target=_blank link clicked") << "/opener/link" << true;
}

void ProgramBrowserTest::newWindowLoadsInSameBrowser()
{
    QFETCH(QString, opener);
    QFETCH(bool, click);

    ProgramRun run;
    QVERIFY(run.start({server_.url(opener).toString()}));
    QVERIFY(!run.waitForDialog().isEmpty());
    if (click) {
        // The click waits until the link has been drawn, so that (100, 100) lands on it.
        QVERIFY(server_.waitForRequest(QStringLiteral("/drawn/link")));
        QVERIFY(run.clickIntoPage(100, 100));
    }
    const QString target = server_.url(QStringLiteral("/target")).toString();
    // The opener's page is replaced by the target, so exactly one page is listed and no new one is
    // added.
    SPIN_COMPARE(run.pageUrls(), QStringList{target}, 20000);
    SPIN_COMPARE(run.pages().value(0).title, QStringLiteral("Target"), 10000);
    // The only top-level window left is the program's dialog; no separate window was opened.
    QCOMPARE(run.topLevelWindows(), QStringList{run.dialog()});
    QCOMPARE(run.closeCleanly(), QString());
}

void ProgramBrowserTest::emptyAddressShowsEmptyBrowser()
{
    ProgramRun run;
    // The program is given an argument that is an empty string.
    QVERIFY(run.start({QString()}));
    QVERIFY(!run.waitForDialog().isEmpty());
    // One page, without an address, once the endpoint answers and the engine's
    // own hidden page of its start is gone.
    SPIN_COMPARE(run.pageUrls(), QStringList{QString()}, 20000);
    QCOMPARE(run.topLevelWindows(), QStringList{run.dialog()});
    QCOMPARE(run.closeCleanly(), QString());
}

void ProgramBrowserTest::nonAsciiAddressReachesBrowserIntact()
{
    const QString address = server_.url(QStringLiteral("/中文?q=é")).toString();
    // The path and query in UTF-8 percent-encoding, as the server receives them.
    const QString encodedPath = QStringLiteral("/%E4%B8%AD%E6%96%87?q=%C3%A9");

    ProgramRun run;
    QVERIFY(run.start({address}));
    QVERIFY(!run.waitForDialog().isEmpty());
    QVERIFY2(server_.waitForRequest(encodedPath), qPrintable(server_.requests().join(QLatin1Char(' '))));
    // FullyEncoded makes the expected address take the same escaped form the browser reports.
    SPIN_COMPARE(run.pageUrls(), QStringList{server_.url(encodedPath).toString(QUrl::FullyEncoded)}, 20000);
    QCOMPARE(run.closeCleanly(), QString());
}

void ProgramBrowserTest::resourceAddressGivenByUserIsShown()
{
    // Pages may not open the program's own resources; its user may.
    const QString address = QStringLiteral("qrc:/src/ico64.png");
    ProgramRun run;
    QVERIFY(run.start({address}));
    QVERIFY(!run.waitForDialog().isEmpty());
    SPIN_COMPARE(run.pageUrls(), QStringList{address}, 20000);
    // The engine's image viewer puts the file name in the page title, which shows the resource was
    // really loaded.
    QVERIFY(spinUntil([&] { return run.pages().value(0).title.contains(QLatin1String("ico64.png")); }));
    QCOMPARE(run.closeCleanly(), QString());
}

void ProgramBrowserTest::closingExitsPromptlyAndCleanly()
{
    ProgramRun run;
    QVERIFY(run.start({server_.url(QStringLiteral("/page")).toString()}));
    QVERIFY(!run.waitForDialog().isEmpty());
    SPIN_COMPARE(run.pages().value(0).title, QStringLiteral("Page"), 20000);
    // The engine's helpers are there to be left behind.
    QVERIFY(!run.helperProcesses().isEmpty());
    // The two-second bound is what the test counts as prompt.
    QCOMPARE(run.closeCleanly(2000), QString());
    // The measured time is only logged, and never compared.
    qInfo("close to exit: %lld ms", run.closeToExitMs());
}

TEST_MAIN(ProgramBrowserTest)
#include "tst_program_browser.moc"
