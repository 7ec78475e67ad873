// The built program under bad input and faults: it never crashes, hangs, runs
// something it was not asked to run, or stops answering its user.

#include <QClipboard>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <functional>

#include "addresslimit.h"
#include "markingprefix.h"
#include "programrun.h"
#include "spin.h"
#include "testmain.h"
#include "testserver.h"

namespace {

bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
}

// Memory the process wrote and holds alone (its heap, mostly), in MiB.
qint64 privateDirtyMiB(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if (line.startsWith("Private_Dirty:"))
            return line.simplified().split(' ').value(1).toLongLong() / 1024;
    }
    return 0;
}

// Every file and directory under dir, with what it holds and when it last changed.
QStringList snapshot(const QString &dir)
{
    QStringList entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QFile file(info.filePath());
        const QByteArray content = info.isFile() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        entries << QStringLiteral("%1 %2 %3")
                       .arg(info.filePath(), QString::number(info.lastModified().toMSecsSinceEpoch()),
                            QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
    }
    entries.sort();
    return entries;
}

// The colour of the test's pages that tell whether they are shown.
const QColor kPageColour(0x88, 0xcc, 0x88);

int pixelsLike(const QImage &image, const std::function<bool(QColor)> &like)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += like(image.pixelColor(x, y)) ? 1 : 0;
    }
    return count;
}

// Dark text on white, and nothing of the page.
QString plainMessageShown(const QImage &image)
{
    if (image.isNull())
        return QStringLiteral("no picture of the browser area");
    const int all = image.width() * image.height();
    const int page = pixelsLike(image, [](QColor c) { return c == kPageColour; });
    const int white = pixelsLike(image, [](QColor c) { return c.lightness() > 250; });
    const int dark = pixelsLike(image, [](QColor c) { return c.lightness() < 100; });
    if (page > 0 || white < all / 2 || dark == 0)
        return QStringLiteral("%1 page, %2 white, %3 dark pixels of %4").arg(page).arg(white).arg(dark).arg(all);
    return QString();
}

}  // namespace

class RobustnessTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void badAddressLeavesDialogWorking_data();
    void badAddressLeavesDialogWorking();
    void errorPageForHugeAddressIsShortened();
    void popupThatWouldBlankPageIsIgnored_data();
    void popupThatWouldBlankPageIsIgnored();
    void popupFloodSettlesOnLastTarget_data();
    void popupFloodSettlesOnLastTarget();
    void startedProgramsGetUsersEnvironment_data();
    void startedProgramsGetUsersEnvironment();
    void unavailableEngineIsShownInBrowserArea_data();
    void unavailableEngineIsShownInBrowserArea();
    void exitsInEveryState_data();
    void exitsInEveryState();
    void exitsWithDropDownListOpen();
    void fiftyStartCloseCycles();
    void httpsLeavesHomeAsItWas_data();
    void httpsLeavesHomeAsItWas();
    void deadRendererBringsPageBackOnce_data();
    void deadRendererBringsPageBackOnce();
    void hungPageLeavesDialogResponsive();

private:
    int requestsStartingWith(const QString &prefix) const
    {
        const QStringList requests = server_.requests();
        return std::count_if(requests.begin(), requests.end(),
                             [&prefix](const QString &request) { return request.startsWith(prefix); });
    }
    // Starts the program on a page of the server and waits for the dialog.
    bool startOn(ProgramRun &run, const QString &path)
    {
        return run.start({server_.url(path).toString()}) && !run.waitForDialog().isEmpty();
    }

    TestServer server_;
    TestServer tlsServer_;
    quint16 closedPort_ = 0;
    QTemporaryDir scratch_;
    QScopedPointer<MarkingPrefix> prefix_;
};

void RobustnessTest::initTestCase()
{
    QVERIFY(server_.start());
    QVERIFY(tlsServer_.startTls());
    QVERIFY(scratch_.isValid());
    closedPort_ = TestServer::closedPort();

    prefix_.reset(new MarkingPrefix(scratch_.path()));
    QVERIFY(prefix_->isValid());

    server_.setPage(QStringLiteral("/page"), "<title>Page</title><p>A page</p>");
    server_.setPage(QStringLiteral("/target"), "<title>Target</title>");
    server_.setPage(QStringLiteral("/sandboxed-open"),
                    "<script>setInterval(() => window.open('/target'), 50)</script>");
    server_.setPage(QStringLiteral("/sandboxed-report"),
                    "<script>setInterval(() => console.debug('\\u2063pop-up request tab '"
                    " + new URL('/target', location).href), 50)</script>");
    server_.setHanging(QStringLiteral("/hang"));
    server_.setPage(QStringLiteral("/spin"),
                    "<title>Spin</title><script>fetch('/spinning').then(() => { while (true) {} })</script>");
    server_.setPage(QStringLiteral("/clickable"),
                    "<title>Clickable</title><body style='margin:0;height:100vh' onclick=\"fetch('/clicked')\">"
                    "<script>onload = () => requestAnimationFrame(() => fetch('/drawn/clickable'))</script>");
    server_.setPage(QStringLiteral("/long"),
                    QStringLiteral("<script>location.href = 'http://127.0.0.1:%1/' + 'x'.repeat(1600000)</script>")
                        .arg(closedPort_)
                        .toUtf8());
    server_.setPage(QStringLiteral("/select"),
                    "<body style='margin:0'><select style='width:200px;height:40px'>"
                    "<option>one<option>two<option>three</select>"
                    "<script>onload = () => requestAnimationFrame(() => fetch('/drawn/select'))</script>");
    for (int i = 0; i < 1000; ++i)
        server_.setPage(QStringLiteral("/t%1").arg(i), QStringLiteral("<title>t%1</title>").arg(i).toUtf8());
    // Calls home while it lives, so that the test knows it is there.
    const QByteArray alive = "<body style='background:" + kPageColour.name().toLatin1()
                             + "'><h1>Alive</h1>"
                               "<script>let n = 0; setInterval(() => fetch('/alive?' + n++), 100)</script>";
    server_.setPage(QStringLiteral("/alive"), "<title>Alive</title>" + alive);
    // Sends a form once, as a user would; the answer is the living page.
    server_.setPage(QStringLiteral("/form"), "<form method=post action=/alive><input name=order value=1></form>"
                                             "<script>onload = () => document.forms[0].submit()</script>");
    server_.setPage(QStringLiteral("/fetch-https"), "<script>fetch('" + tlsServer_.url(QStringLiteral("/")).toEncoded()
                                                        + "').catch(() => fetch('/fetched'))</script>");
    server_.setPage(QStringLiteral("/alive-hog"),
                    "<title>Hog</title>" + alive
                        + "<script>const kept = []; setTimeout(() => { while (true) "
                          "kept.push(new Array(100000).fill(kept.length)) }, 300)</script>");
}

void RobustnessTest::badAddressLeavesDialogWorking_data()
{
    QTest::addColumn<QByteArray>("address");

    const QByteArray local = "http://127.0.0.1:" + QByteArray::number(closedPort_);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("blanks") << QByteArray("   ");
    QTest::newRow("not a url") << QByteArray("not a url");
    QTest::newRow("no scheme") << QByteArray("example.com");
    QTest::newRow("scheme only") << QByteArray("http://");
    QTest::newRow("javascript") << QByteArray("javascript:alert(1)");
    QTest::newRow("missing file") << QByteArray("file:///nonexistent");
    // A page that tries to hand addresses to the desktop.
    QTest::newRow("data page with script") << QByteArray(
        "data:text/html,<script>window.open('tencent://x'); location.href = 'mailto:a@b.invalid'</script>");
    QTest::newRow("view-source") << "view-source:" + local + "/";
    QTest::newRow("engine page") << QByteArray("chrome://gpu");
    QTest::newRow("unknown scheme") << QByteArray("tencent://x");
    QTest::newRow("100 KB") << local + "/" + QByteArray(100 * 1024, 'a');
    QTest::newRow("invalid UTF-8") << local + "/\xff\xfe\xc3(";
    QTest::newRow("engine switch") << prefix_->engineSwitch().toUtf8();
}

void RobustnessTest::badAddressLeavesDialogWorking()
{
    QFETCH(QByteArray, address);

    ProgramRun run;
    QVERIFY(run.startWithRawAddress(address));
    QVERIFY2(!run.waitForDialog().isEmpty(), run.standardError().constData());
    QCOMPARE(run.useCopyButton(), QString());
    // The program reads its arguments in the locale's encoding, as this process does.
    SPIN_COMPARE(QGuiApplication::clipboard()->text(), QString::fromLocal8Bit(address), 5000);
    QCOMPARE(run.closeCleanly(), QString());
    QCOMPARE(run.externalStarts(), QByteArray());
    QVERIFY2(!prefix_->ran(), "argument 1 reached the engine as a switch");
}

void RobustnessTest::errorPageForHugeAddressIsShortened()
{
    ProgramRun run;
    QVERIFY(startOn(run, QStringLiteral("/long")));
    QVERIFY(
        spinUntil([&] { return run.pageUrls().value(0).startsWith(QLatin1String("data:text/html;base64,")); }, 30000));
    const QString errorPage = run.pageUrls().value(0);
    QVERIFY2(errorPage.size() <= kLongestAddressBytes, qPrintable(QString::number(errorPage.size())));

    const QString shown = QString::fromUtf8(dataAddressContent(errorPage));
    const QString head =
        QStringLiteral("<html><body bgcolor=\"white\"><h2>Failed to load URL http://127.0.0.1:%1/").arg(closedPort_);
    const QString tail = QStringLiteral("… with error ERR_CONNECTION_REFUSED (-102).</h2></body></html>");
    QVERIFY2(shown.startsWith(head), qPrintable(shown.left(200)));
    QVERIFY2(shown.endsWith(tail), qPrintable(shown.right(200)));
    // As much of the address as fits: only the cut part is missing.
    const QString kept = shown.mid(head.size(), shown.size() - head.size() - tail.size());
    QCOMPARE(kept, QString(kept.size(), QLatin1Char('x')));
    QVERIFY2(kept.size() > 1000 * 1000, qPrintable(QString::number(kept.size())));
    QCOMPARE(run.closeCleanly(), QString());
}

void RobustnessTest::popupThatWouldBlankPageIsIgnored_data()
{
    QTest::addColumn<QString>("request");

    QTest::newRow("empty") << "window.open('')";
    QTest::newRow("blocked pop-up marker") << "window.open('about:blank#blocked')";
    QTest::newRow("blank page") << "window.open('about:blank')";
    QTest::newRow("javascript") << "window.open('javascript:\"blanked\"')";
    QTest::newRow("javascript, odd case and blanks") << "window.open(' \\tJavaScript:\"blanked\"')";
    // The program's compiled-in resources are not a page's to show.
    QTest::newRow("program resource") << "window.open('qrc:/engine/BrowserView.qml')";
    // A page may write the engine's own pop-up report itself; it gets no more than window.open() would.
    QTest::newRow("forged report of a local file") << "console.debug('\\u2063pop-up request tab file:///etc/hostname')";
    QTest::newRow("forged report of an engine page") << "console.debug('\\u2063pop-up request tab chrome://version')";
    QTest::newRow("forged report of a page")
        << "console.debug('\\u2063pop-up request tab ' + new URL('/target', location).href)";
    // A page made up by whoever asks, such as a bank's sign-in, never takes the page's place.
    QTest::newRow("made-up page") << "window.open('data:text/html,<title>Bank</title>Password: <input type=password>')";
    QTest::newRow("made-up page, capitals") << "window.open(' DATA:text/html;base64,PHRpdGxlPkJhbms8L3RpdGxlPg==')";
    // A frame of another site, sandboxed without pop-ups: neither its script nor a report it writes opens one.
    const QString sandboxed = QStringLiteral("document.write(\"<iframe sandbox='allow-scripts'"
                                             " src='http://localhost:%1/%2'></iframe>\")")
                                  .arg(server_.url(QStringLiteral("/")).port());
    QTest::newRow("sandboxed frame of another site") << sandboxed.arg(QStringLiteral("sandboxed-open"));
    QTest::newRow("sandboxed frame of another site, forged report")
        << sandboxed.arg(QStringLiteral("sandboxed-report"));
}

void RobustnessTest::popupThatWouldBlankPageIsIgnored()
{
    QFETCH(QString, request);

    // After asking for the pop-up the page keeps calling home, as long as it is there.
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    const QString alive = QStringLiteral("/alive/%1/").arg(QString::number(qHash(tag)));
    const QString path = QStringLiteral("/opener/%1").arg(qHash(tag));
    server_.setPage(path, QStringLiteral("<title>Opener</title><script>%1;"
                                         "let n = 0; setInterval(() => fetch('%2' + n++), 50)</script>")
                              .arg(request, alive)
                              .toUtf8());

    ProgramRun run;
    QVERIFY(startOn(run, path));
    // Twenty calls take a second: long after a load of the target would have wiped the page.
    QVERIFY(spinUntil([&] { return requestsStartingWith(alive) >= 20; }, 20000));
    const QList<ProgramRun::Page> pages = run.pages();
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.first().url, server_.url(path).toString());
    QCOMPARE(pages.first().title, QStringLiteral("Opener"));
    QCOMPARE(run.topLevelWindows(), QStringList{run.dialog()});
    QCOMPARE(run.closeCleanly(), QString());
}

void RobustnessTest::popupFloodSettlesOnLastTarget_data()
{
    QTest::addColumn<int>("count");

    QTest::newRow("10") << 10;
    QTest::newRow("100") << 100;
    QTest::newRow("1000") << 1000;
}

void RobustnessTest::popupFloodSettlesOnLastTarget()
{
    QFETCH(int, count);

    const QString path = QStringLiteral("/flood/%1").arg(count);
    server_.setPage(path, QStringLiteral("<title>Flood</title><script>onload = () => {"
                                         " for (let i = 0; i < %1; ++i) window.open('/t' + i) }</script>")
                              .arg(count)
                              .toUtf8());
    ProgramRun run;
    QVERIFY(startOn(run, path));
    // Each pop-up's target loads in the one browser; the last one stays. It
    // takes a fraction of a second; the bound is for a loaded machine, and a
    // flood that makes a page per request never settles within it.
    const QString last = QStringLiteral("t%1").arg(count - 1);
    SPIN_COMPARE(run.pages().value(0).title, last, 20000);
    QCOMPARE(run.pageUrls(), QStringList{server_.url(QLatin1String("/t") + QString::number(count - 1)).toString()});
    QCOMPARE(run.topLevelWindows(), QStringList{run.dialog()});
    // A page made and dropped for every request would keep ~0.4 MB each in the renderer.
    for (const qint64 renderer : run.renderers())
        QVERIFY2(privateDirtyMiB(renderer) < 150, qPrintable(QString::number(privateDirtyMiB(renderer))));
    QCOMPARE(run.useCopyButton(1000), QString());
    QCOMPARE(run.closeCleanly(), QString());
}

void RobustnessTest::startedProgramsGetUsersEnvironment_data()
{
    QTest::addColumn<bool>("switchAfterAddress");
    QTest::addColumn<QString>("userFlags");  // the user's own QTWEBENGINE_CHROMIUM_FLAGS, if any

    QTest::newRow("address alone") << false << QString();
    QTest::newRow("engine switch after the address") << true << QString();
    QTest::newRow("user's own engine switches") << true << QStringLiteral("--mute-audio");
}

void RobustnessTest::startedProgramsGetUsersEnvironment()
{
    QFETCH(bool, switchAfterAddress);
    QFETCH(QString, userFlags);

    ProgramRun run;
    if (!userFlags.isEmpty())
        run.setEnvironmentVariable(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), userFlags);
    const int before = server_.requests().size();
    const QStringList arguments{server_.url(QStringLiteral("/alive")).toString()};
    QVERIFY(switchAfterAddress ? run.start(arguments) : run.startWithoutDevTools(arguments));
    QVERIFY(!run.waitForDialog().isEmpty());
    QVERIFY(server_.waitForRequest(QStringLiteral("/alive?1"), before));
    // The QQ picture's link goes to the desktop's opener, a stub that writes down its environment.
    QCOMPARE(run.useContactLink(), QString());
    QCOMPARE(run.openerEnvironment(), run.startEnvironment());
    QCOMPARE(run.closeCleanly(), QString());
}

void RobustnessTest::unavailableEngineIsShownInBrowserArea_data()
{
    QTest::addColumn<QString>("variable");  // set in the program's environment
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("reason");

    QTest::newRow("helper program missing") << "QTWEBENGINE_PROCESS_PATH"
                                            << "/nonexistent/QtWebEngineProcess"
                                            << "its helper program /nonexistent/QtWebEngineProcess is missing";
    // A module of the same name first on the QML import path stands in for a broken installation.
    QTest::newRow("engine's QML module broken")
        << "QML2_IMPORT_PATH" << scratch_.filePath(QStringLiteral("qml"))
        << "its page view cannot be made: qrc:/engine/BrowserView.qml:2:1: module \"QtWebEngine\" plugin \"missing\" not found";
}

void RobustnessTest::unavailableEngineIsShownInBrowserArea()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(QString, reason);

    QVERIFY(QDir(scratch_.path()).mkpath(QStringLiteral("qml/QtWebEngine")));
    QFile module(scratch_.filePath(QStringLiteral("qml/QtWebEngine/qmldir")));
    QVERIFY(module.open(QIODevice::WriteOnly));
    module.write("module QtWebEngine\nplugin missing\n");
    module.close();

    const QString address = server_.url(QStringLiteral("/page?a=1&b=2")).toString();
    const QString notice =
        QStringLiteral("The page %1 cannot be shown: the web engine is not available (%2).").arg(address, reason);
    const int before = server_.requests().size();
    ProgramRun run;
    run.setEnvironmentVariable(variable, value);
    run.expectStandardError(QRegularExpression::escape(QStringLiteral("VovovUvudi: ") + notice));
    QVERIFY(run.startWithoutDevTools({address}));
    QVERIFY(!run.waitForDialog().isEmpty());
    SPIN_COMPARE(run.browserWindowName(), notice, 10000);
    QCOMPARE(plainMessageShown(run.browserImage()), QString());
    QCOMPARE(QString::fromUtf8(run.standardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList{QStringLiteral("VovovUvudi: ") + notice});

    QCOMPARE(run.useCopyButton(), QString());
    QCOMPARE(run.useCheckBox(), QString());
    QCOMPARE(run.closeCleanly(), QString());
    QCOMPARE(server_.requests().mid(before), QStringList());
}

void RobustnessTest::exitsInEveryState_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("ready");    // the request that tells the state is reached; none: close at once
    QTest::addColumn<QString>("clicked");  // after a click into the page, the request that tells it arrived

    QTest::newRow("while a load hangs") << "/hang"
                                        << "/hang" << QString();
    QTest::newRow("while the page spins") << "/spin"
                                          << "/spinning" << QString();
    QTest::newRow("right after start") << "/page" << QString() << QString();
    QTest::newRow("after a click into the page") << "/clickable"
                                                 << "/drawn/clickable"
                                                 << "/clicked";
}

void RobustnessTest::exitsInEveryState()
{
    QFETCH(QString, path);
    QFETCH(QString, ready);
    QFETCH(QString, clicked);

    const int before = server_.requests().size();
    ProgramRun run;
    QVERIFY(startOn(run, path));
    if (!ready.isEmpty())
        QVERIFY(server_.waitForRequest(ready, before));
    if (!clicked.isEmpty()) {
        QVERIFY(run.clickIntoPage(50, 50));
        QVERIFY(server_.waitForRequest(clicked, before));
    }
    QCOMPARE(run.closeCleanly(3000), QString());
}

void RobustnessTest::exitsWithDropDownListOpen()
{
    const int before = server_.requests().size();
    ProgramRun run;
    QVERIFY(startOn(run, QStringLiteral("/select")));
    QVERIFY(server_.waitForRequest(QStringLiteral("/drawn/select"), before));
    QVERIFY(run.clickIntoPage(20, 20));
    // The list opens as a window of the engine's inside the page's window.
    QVERIFY(spinUntil([&] { return !run.windowsInPage().isEmpty(); }));
    QCOMPARE(run.closeCleanly(3000), QString());
}

void RobustnessTest::fiftyStartCloseCycles()
{
    QElapsedTimer clock;
    clock.start();
    for (int cycle = 0; cycle < 50; ++cycle) {
        ProgramRun run;
        QVERIFY2(startOn(run, QStringLiteral("/page")), qPrintable(QString::number(cycle)));
        const QString fault = run.closeCleanly();
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("cycle %1: %2").arg(cycle).arg(fault)));
    }
    qInfo("fifty cycles: %lld ms", clock.elapsed());
}

void RobustnessTest::httpsLeavesHomeAsItWas_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("userDatabase");  // the user has a certificate database of his own

    const QString https = tlsServer_.url(QStringLiteral("/")).toString();
    QTest::newRow("https page") << https << false;
    QTest::newRow("https request of an http page") << server_.url(QStringLiteral("/fetch-https")).toString() << false;
    QTest::newRow("https page, the user's own database") << https << true;
}

void RobustnessTest::httpsLeavesHomeAsItWas()
{
    QFETCH(QString, address);
    QFETCH(bool, userDatabase);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    if (userDatabase) {
        const QString database = home.filePath(QStringLiteral(".pki/nssdb"));
        QVERIFY(QDir().mkpath(database));
        QCOMPARE(QProcess::execute(QStringLiteral("certutil"),
                                   {QStringLiteral("-N"), QStringLiteral("-d"), QLatin1String("sql:") + database,
                                    QStringLiteral("--empty-password")}),
                 0);
    }
    const QStringList before = snapshot(home.path());
    QCOMPARE(before.isEmpty(), !userDatabase);

    const int requestsBefore = server_.requests().size();
    ProgramRun run;
    run.setEnvironmentVariable(QStringLiteral("HOME"), home.path());
    QVERIFY(run.start({address}));
    QVERIFY(!run.waitForDialog().isEmpty());
    if (address.startsWith(QLatin1String("https:"))) {
        // The engine refuses the certificate, and the program shows its error page.
        QVERIFY(spinUntil([&] { return run.pageUrls().value(0).startsWith(QLatin1String("data:")); }, 20000));
        QVERIFY(dataAddressContent(run.pageUrls().value(0)).contains("ERR_CERT_AUTHORITY_INVALID (-202)"));
    } else {
        QVERIFY(server_.waitForRequest(QStringLiteral("/fetched"), requestsBefore));
    }
    QCOMPARE(run.closeCleanly(), QString());
    QCOMPARE(snapshot(home.path()), before);
}

void RobustnessTest::deadRendererBringsPageBackOnce_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("switches");  // after the address
    QTest::addColumn<int>("kills");             // 0: the page brings its process down itself

    QTest::newRow("killed once") << "/alive" << QStringList() << 1;
    QTest::newRow("killed twice") << "/alive" << QStringList() << 2;
    // Loading the answer again would send the form again: it is not reloaded.
    QTest::newRow("the answer to a form, killed once") << "/form" << QStringList() << 1;
    // The script engine's heap is kept small, so the page runs out of it at once, each time it is loaded.
    QTest::newRow("out of memory") << "/alive-hog" << QStringList{QStringLiteral("--js-flags=--max-old-space-size=64")}
                                   << 0;
}

void RobustnessTest::deadRendererBringsPageBackOnce()
{
    QFETCH(QString, path);
    QFETCH(QStringList, switches);
    QFETCH(int, kills);

    ProgramRun run;
    // What the script engine writes when the page runs out of memory.
    run.expectStandardError(QStringLiteral(R"(<--- .* --->|\[\d+:0x[0-9a-f]+\] .*)"));
    int before = server_.requests().size();
    QVERIFY(run.start(QStringList{server_.url(path).toString()} + switches));
    QVERIFY(!run.waitForDialog().isEmpty());
    QVERIFY(server_.waitForRequest(kills ? QStringLiteral("/alive?1") : path, before));
    for (int kill = 1; kill <= kills; ++kill) {
        const QList<qint64> renderers = run.renderers();
        QVERIFY(!renderers.isEmpty());
        for (const qint64 renderer : renderers)
            QCOMPARE(::kill(static_cast<pid_t>(renderer), SIGKILL), 0);
        QVERIFY(spinUntil([&] { return std::all_of(renderers.begin(), renderers.end(), processGone); }));
        before = server_.requests().size();
        // After the first death the page is loaded again: it calls home anew.
        if (kill == 1 && path != QLatin1String("/form"))
            QVERIFY2(server_.waitForRequest(QStringLiteral("/alive?1"), before, 10000), "the page did not come back");
    }
    if (kills != 1 || path == QLatin1String("/form"))
        SPIN_COMPARE(plainMessageShown(run.browserImage()), QString(), 10000);
    if (path == QLatin1String("/form"))
        QCOMPARE(server_.requests().mid(before).filter(QRegularExpression(QStringLiteral("^/alive"))), QStringList());

    QCOMPARE(run.useCopyButton(), QString());
    QCOMPARE(run.useCheckBox(), QString());
    QCOMPARE(run.closeCleanly(), QString());
}

void RobustnessTest::hungPageLeavesDialogResponsive()
{
    ProgramRun run;
    const int before = server_.requests().size();
    QVERIFY(startOn(run, QStringLiteral("/spin")));
    QVERIFY(server_.waitForRequest(QStringLiteral("/spinning"), before));
    QCOMPARE(run.useCopyButton(1000), QString());
    QCOMPARE(run.useCheckBox(1000), QString());
    QCOMPARE(run.closeCleanly(), QString());
}

TEST_MAIN(RobustnessTest)
#include "tst_robustness.moc"
