#include <QtTest>

#include "processrun.h"
#include "runtime/user_environment.h"
#include "simple_app.h"
#include "testmain.h"
#include "testserver.h"

namespace {

using Facts = QMap<QString, QString>;

// Starting the web engine, loading pages and closing take a few seconds; the
// probe's own waits are shorter than this.
constexpr int kProbeMs = 90000;

const QString kDefaultStartPage = QStringLiteral("http://www.example.com/");

// One run of simple_app_probe.
ProcessRun runProbe(const QString &what, const QStringList &switches)
{
    return ProcessRun::of(QStringLiteral(SIMPLE_APP_PROBE), QStringList{what} + switches,
                          QProcessEnvironment::systemEnvironment(), kProbeMs);
}

// What a views window holding the application's browser view shows.
Facts viewsWindowFacts(const QString &prefix = QString())
{
    return {{prefix + QLatin1String("window_visible"), QStringLiteral("1")},
            {prefix + QLatin1String("window_size"), QStringLiteral("800x600")},
            {prefix + QLatin1String("preferred_size"), QStringLiteral("800x600,800x600")},
            {prefix + QLatin1String("children"), QStringLiteral("1")},
            {prefix + QLatin1String("child_is_browser_view"), QStringLiteral("1")},
            {prefix + QLatin1String("view_visible"), QStringLiteral("1")},
            {prefix + QLatin1String("view_focused"), QStringLiteral("1")}};
}

Facts united(Facts facts, const Facts &more)
{
    facts.insert(more);
    return facts;
}

}  // namespace

class SimpleAppTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void browserProcessHandlerIsTheApplication();
    void startWindow_data();
    void startWindow();
    void defaultStartPage_data();
    void defaultStartPage();
    void closingViewsWindow_data();
    void closingViewsWindow();
    void popupsGetWindowsOfTheirOwn();

private:
    QString pageUrl() const { return server_.url(QStringLiteral("/page")).toString(); }

    TestServer server_;
};

void SimpleAppTest::initTestCase()
{
    // This process holds the engine without starting it, so the variables the
    // engine set for itself before the application object are still here; the
    // probes start from the user's environment, as the program does.
    engine::UserEnvironment::restore();
    QVERIFY(server_.start());
    server_.setPage(QStringLiteral("/page"), titledPage("Local page"));
    // The default start page, asked for through this server as the engine's proxy.
    server_.setPage(QStringLiteral("/"), titledPage("Start page"));
    server_.setPage(QStringLiteral("/opener"), titledPage("Opener", "<script>window.open('/popup1');</script>"));
    server_.setPage(QStringLiteral("/popup1"), titledPage("Pop-up 1", "<script>window.open('/popup2');</script>"));
    server_.setPage(QStringLiteral("/popup2"), titledPage("Pop-up 2"));
}

void SimpleAppTest::browserProcessHandlerIsTheApplication()
{
    auto *app = new SimpleApp;
    QVERIFY(!app->HasAtLeastOneRef());
    app->AddRef();
    CefRefPtr<CefBrowserProcessHandler> first = app->GetBrowserProcessHandler();
    CefRefPtr<CefBrowserProcessHandler> second = app->GetBrowserProcessHandler();
    QCOMPARE(first.get(), static_cast<CefBrowserProcessHandler *>(app));
    QCOMPARE(second.get(), first.get());
    // Three references now; dropping the two handlers' leaves only the first.
    first = nullptr;
    QVERIFY(!app->HasOneRef());
    second = nullptr;
    QVERIFY(app->HasOneRef());
    QVERIFY(app->Release());
}

void SimpleAppTest::startWindow_data()
{
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<Facts>("expected");

    const Facts common = {{QStringLiteral("address"), pageUrl()},
                          {QStringLiteral("page_title"), QStringLiteral("Local page")},
                          {QStringLiteral("window_visible"), QStringLiteral("1")}};
    // A native pop-up keeps its name whatever the page's title.
    const Facts native = united(common, {{QStringLiteral("window"), QStringLiteral("native")},
                                         {QStringLiteral("window_title"), QStringLiteral("popview")},
                                         {QStringLiteral("window_top_level"), QStringLiteral("1")}});
    const Facts views =
        united(united(common, viewsWindowFacts()), {{QStringLiteral("window"), QStringLiteral("views")},
                                                    {QStringLiteral("window_title"), QStringLiteral("Local page")},
                                                    {QStringLiteral("keyboard_focus"), QStringLiteral("1")}});
    const QString url = QLatin1String("--url=") + pageUrl();

    QTest::newRow("no switches") << QStringList{url}
                                 << united(native, {{QStringLiteral("views_flag"), QStringLiteral("0")}});
    QTest::newRow("use-views") << QStringList{QStringLiteral("--use-views"), url}
                               << united(views, {{QStringLiteral("views_flag"), QStringLiteral("1")}});
    QTest::newRow("use-views, enable-chrome-runtime")
        << QStringList{QStringLiteral("--use-views"), QStringLiteral("--enable-chrome-runtime"), url}
        << united(native, {{QStringLiteral("views_flag"), QStringLiteral("1")}});
    QTest::newRow("enable-chrome-runtime") << QStringList{QStringLiteral("--enable-chrome-runtime"), url}
                                           << united(native, {{QStringLiteral("views_flag"), QStringLiteral("0")}});
}

void SimpleAppTest::startWindow()
{
    QFETCH(QStringList, switches);
    QFETCH(Facts, expected);

    const ProcessRun run = runProbe(QStringLiteral("start"), switches);
    QVERIFY2(run.ok(), run.problem());
    run.verify(expected);
}

void SimpleAppTest::defaultStartPage_data()
{
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<QString>("window");

    QTest::newRow("no url switch") << QStringList() << "native";
    QTest::newRow("empty url") << QStringList{QStringLiteral("--url=")} << "native";
    QTest::newRow("empty url, use-views")
        << QStringList{QStringLiteral("--url="), QStringLiteral("--use-views")} << "views";
}

void SimpleAppTest::defaultStartPage()
{
    QFETCH(QStringList, switches);
    QFETCH(QString, window);

    // Through the test's server as proxy the public start page never leaves the machine.
    const QString proxy =
        QStringLiteral("--proxy-server=http://127.0.0.1:%1").arg(server_.url(QStringLiteral("/")).port());
    const int requestsBefore = server_.requests().size();
    const ProcessRun run = runProbe(QStringLiteral("start"), switches + QStringList{proxy});
    QVERIFY2(run.ok(), run.problem());
    run.verify({{QStringLiteral("address"), kDefaultStartPage},
                {QStringLiteral("page_title"), QStringLiteral("Start page")},
                {QStringLiteral("window"), window}});
    QVERIFY(server_.requests().mid(requestsBefore).contains(kDefaultStartPage));
}

void SimpleAppTest::closingViewsWindow_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<Facts>("expected");

    // Either way the browser has closed before its window goes, and the
    // window's delegate has let go of the browser view.
    const Facts closed = {{QStringLiteral("browser_listed_when_window_went"), QStringLiteral("0")},
                          {QStringLiteral("browser_listed"), QStringLiteral("0")},
                          {QStringLiteral("view_has_browser"), QStringLiteral("0")},
                          {QStringLiteral("view_held_elsewhere"), QStringLiteral("0")}};
    // While the browser's close is pending the window stays.
    QTest::newRow("window asked to close")
        << "close-window"
        << united(closed, {{QStringLiteral("closed_at_first_request"), QStringLiteral("0")},
                           {QStringLiteral("closed_at_second_request"), QStringLiteral("0")}});
    // A window whose view has no browser any more closes at its first request.
    QTest::newRow("browser closed") << "close-browser" << closed;
}

void SimpleAppTest::closingViewsWindow()
{
    QFETCH(QString, what);
    QFETCH(Facts, expected);

    const ProcessRun run = runProbe(what, {QStringLiteral("--use-views"), QStringLiteral("--url=") + pageUrl()});
    QVERIFY2(run.ok(), run.problem());
    run.verify(expected);
}

void SimpleAppTest::popupsGetWindowsOfTheirOwn()
{
    const ProcessRun run = runProbe(QStringLiteral("popups"),
                                    {QStringLiteral("--use-views"), QLatin1String("--url=") + pageUrl(),
                                     QLatin1String("--opener=") + server_.url(QStringLiteral("/opener")).toString()});
    QVERIFY2(run.ok(), run.problem());
    // The opener and two pop-ups, each pop-up in one window of its own.
    // The newest window has the keyboard.
    Facts expected = {{QStringLiteral("app_view_delegate"), QStringLiteral("1")},
                      {QStringLiteral("browsers"), QStringLiteral("3")},
                      {QStringLiteral("new_top_level_windows"), QStringLiteral("2")},
                      {QStringLiteral("popup2.keyboard_focus"), QStringLiteral("1")}};
    for (const QString &popup : {QStringLiteral("popup1."), QStringLiteral("popup2.")})
        expected = united(united(expected, viewsWindowFacts(popup)),
                          {{popup + QLatin1String("in_views_window"), QStringLiteral("1")},
                           {popup + QLatin1String("same_delegate"), QStringLiteral("1")}});
    run.verify(expected);
}

TEST_GUILESS_MAIN(SimpleAppTest)
#include "tst_simple_app.moc"
