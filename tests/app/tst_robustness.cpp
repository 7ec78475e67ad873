// The built program under bad input and faults: it never crashes, hangs, runs
// something it was not asked to run, or stops answering its user.

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "programrun.h"
#include "testserver.h"

namespace {

// The engine's limit for an address, which the error page must stay under.
constexpr int kMaxAddressBytes = 2 * 1024 * 1024;

qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // pid (name) state ppid ...; the name may hold blanks and parentheses.
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
}

bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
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
    void thousandPopupsLeaveOneBrowser();
    void exitsInEveryState_data();
    void exitsInEveryState();
    void exitsWithDropDownListOpen();
    void fiftyStartCloseCycles();
    void crashedPageLeavesDialogWorking();
    void hungPageLeavesDialogResponsive();

private:
    // Waits for a request made after the first `from` requests the server has seen.
    bool requestedSince(int from, const QString &pathAndQuery)
    {
        return QTest::qWaitFor([&] { return server_.requests().mid(from).contains(pathAndQuery); }, 20000);
    }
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
    quint16 closedPort_ = 0;
    QTemporaryDir scratch_;
    QString prefixMarker_;
    QString prefixScript_;
};

void RobustnessTest::initTestCase()
{
    QVERIFY(server_.start());
    QVERIFY(scratch_.isValid());
    closedPort_ = TestServer::closedPort();

    // Leaves a mark for every renderer it prefixed, were it ever run.
    prefixMarker_ = scratch_.filePath("prefix-ran");
    prefixScript_ = scratch_.filePath("prefix.sh");
    QFile script(prefixScript_);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ntouch '" + prefixMarker_.toUtf8() + "'\nexec \"$@\"\n");
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));

    server_.setPage("/page", "<title>Page</title><p>A page</p>");
    server_.setPage("/target", "<title>Target</title>");
    server_.setHanging("/hang");
    server_.setPage("/spin", "<title>Spin</title><script>fetch('/spinning').then(() => { while (true) {} })</script>");
    server_.setPage("/clickable", "<title>Clickable</title><body style='margin:0;height:100vh' onclick=\"fetch('/clicked')\">"
                                  "<script>onload = () => requestAnimationFrame(() => fetch('/drawn/clickable'))</script>");
    server_.setPage("/long", QStringLiteral("<script>location.href = 'http://127.0.0.1:%1/' + 'x'.repeat(1600000)</script>")
                                 .arg(closedPort_)
                                 .toUtf8());
    server_.setPage("/select", "<body style='margin:0'><select style='width:200px;height:40px'>"
                               "<option>one<option>two<option>three</select>"
                               "<script>onload = () => requestAnimationFrame(() => fetch('/drawn/select'))</script>");
    server_.setPage("/many", "<title>Many</title><script>for (let i = 0; i < 1000; ++i) window.open('/target?' + i)</script>");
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
    QTest::newRow("data page with script")
        << QByteArray("data:text/html,<script>window.open('tencent://x'); location.href = 'mailto:a@b.invalid'</script>");
    QTest::newRow("view-source") << "view-source:" + local + "/";
    QTest::newRow("engine page") << QByteArray("chrome://gpu");
    QTest::newRow("unknown scheme") << QByteArray("tencent://x");
    QTest::newRow("100 KB") << local + "/" + QByteArray(100 * 1024, 'a');
    QTest::newRow("invalid UTF-8") << local + "/\xff\xfe\xc3(";
    QTest::newRow("engine switch") << "--renderer-cmd-prefix=" + prefixScript_.toUtf8();
}

void RobustnessTest::badAddressLeavesDialogWorking()
{
    QFETCH(QByteArray, address);

    ProgramRun run;
    QVERIFY(run.startWithRawAddress(address));
    QVERIFY2(!run.waitForDialog().isEmpty(), run.standardError().constData());
    QCOMPARE(run.useCopyButton(), QString());
    // The program reads its arguments in the locale's encoding, as this process does.
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString::fromLocal8Bit(address));
    QCOMPARE(run.closeCleanly(), QString());
    QCOMPARE(run.externalStarts(), QByteArray());
    QVERIFY2(!QFile::exists(prefixMarker_), "argument 1 reached the engine as a switch");
}

void RobustnessTest::errorPageForHugeAddressIsShortened()
{
    ProgramRun run;
    QVERIFY(startOn(run, "/long"));
    QTRY_VERIFY_WITH_TIMEOUT(run.pageUrls().value(0).startsWith("data:text/html;base64,"), 30000);
    const QString errorPage = run.pageUrls().value(0);
    QVERIFY2(errorPage.size() <= kMaxAddressBytes, qPrintable(QString::number(errorPage.size())));

    const QString shown = QString::fromUtf8(dataAddressContent(errorPage));
    const QString head = QStringLiteral("<html><body bgcolor=\"white\"><h2>Failed to load URL http://127.0.0.1:%1/").arg(closedPort_);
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
    QTest::addColumn<QString>("target");

    QTest::newRow("empty") << "''";
    QTest::newRow("blocked pop-up marker") << "'about:blank#blocked'";
    QTest::newRow("blank page") << "'about:blank'";
    QTest::newRow("javascript") << "'javascript:\"blanked\"'";
    QTest::newRow("javascript, odd case and blanks") << "' \\tJavaScript:\"blanked\"'";
}

void RobustnessTest::popupThatWouldBlankPageIsIgnored()
{
    QFETCH(QString, target);

    // After asking for the pop-up the page keeps calling home, as long as it is there.
    const QString tag = QTest::currentDataTag();
    const QString alive = QStringLiteral("/alive/%1/").arg(QString::number(qHash(tag)));
    const QString path = QStringLiteral("/opener/%1").arg(qHash(tag));
    server_.setPage(path, QStringLiteral("<title>Opener</title><script>window.open(%1);"
                                         "let n = 0; setInterval(() => fetch('%2' + n++), 50)</script>")
                              .arg(target, alive)
                              .toUtf8());

    ProgramRun run;
    QVERIFY(startOn(run, path));
    // Ten calls take half a second: long after a load of the target would have wiped the page.
    QTRY_VERIFY_WITH_TIMEOUT(requestsStartingWith(alive) >= 10, 20000);
    const QList<ProgramRun::Page> pages = run.pages();
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.first().url, server_.url(path).toString());
    QCOMPARE(pages.first().title, QStringLiteral("Opener"));
    QCOMPARE(run.topLevelWindows(), QStringList{run.dialog()});
    QCOMPARE(run.closeCleanly(), QString());
}

void RobustnessTest::thousandPopupsLeaveOneBrowser()
{
    ProgramRun run;
    QVERIFY(startOn(run, "/many"));
    // Each pop-up's target loads in the one browser; the last one stays.
    QTRY_COMPARE_WITH_TIMEOUT(run.pageUrls(), QStringList{server_.url("/target?999").toString()}, 60000);
    QCOMPARE(run.topLevelWindows(), QStringList{run.dialog()});
    QCOMPARE(run.useCopyButton(1000), QString());
    QCOMPARE(run.closeCleanly(), QString());
}

void RobustnessTest::exitsInEveryState_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("ready");   // the request that tells the state is reached; none: close at once
    QTest::addColumn<QString>("clicked"); // after a click into the page, the request that tells it arrived

    QTest::newRow("while a load hangs") << "/hang" << "/hang" << QString();
    QTest::newRow("while the page spins") << "/spin" << "/spinning" << QString();
    QTest::newRow("right after start") << "/page" << QString() << QString();
    QTest::newRow("after a click into the page") << "/clickable" << "/drawn/clickable" << "/clicked";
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
        QVERIFY(requestedSince(before, ready));
    if (!clicked.isEmpty()) {
        QVERIFY(run.clickIntoPage(50, 50));
        QVERIFY(requestedSince(before, clicked));
    }
    QCOMPARE(run.closeCleanly(3000), QString());
}

void RobustnessTest::exitsWithDropDownListOpen()
{
    const int before = server_.requests().size();
    ProgramRun run;
    QVERIFY(startOn(run, "/select"));
    QVERIFY(requestedSince(before, "/drawn/select"));
    QVERIFY(run.clickIntoPage(20, 20));
    // The list opens as a window of the engine's inside the page's window.
    QTRY_VERIFY_WITH_TIMEOUT(!run.windowsInPage().isEmpty(), 10000);
    QCOMPARE(run.closeCleanly(3000), QString());
}

void RobustnessTest::fiftyStartCloseCycles()
{
    QElapsedTimer clock;
    clock.start();
    for (int cycle = 0; cycle < 50; ++cycle) {
        ProgramRun run;
        QVERIFY2(startOn(run, "/page"), qPrintable(QString::number(cycle)));
        const QString fault = run.closeCleanly();
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("cycle %1: %2").arg(cycle).arg(fault)));
    }
    qInfo("fifty cycles: %lld ms", clock.elapsed());
}

void RobustnessTest::crashedPageLeavesDialogWorking()
{
    ProgramRun run;
    QVERIFY(startOn(run, "/page"));
    QTRY_COMPARE_WITH_TIMEOUT(run.pages().value(0).title, QStringLiteral("Page"), 20000);

    // The page's renderer: a helper that another helper (the engine's zygote) started.
    const QList<qint64> helpers = run.helperProcesses();
    QList<qint64> renderers;
    for (const qint64 helper : helpers) {
        if (helpers.contains(parentOf(helper)))
            renderers << helper;
    }
    QVERIFY(!renderers.isEmpty());
    for (const qint64 renderer : renderers)
        QCOMPARE(::kill(static_cast<pid_t>(renderer), SIGKILL), 0);
    QTRY_VERIFY(std::all_of(renderers.begin(), renderers.end(), processGone));

    QCOMPARE(run.useCopyButton(), QString());
    QCOMPARE(run.useCheckBox(), QString());
    QCOMPARE(run.closeCleanly(), QString());
}

void RobustnessTest::hungPageLeavesDialogResponsive()
{
    ProgramRun run;
    const int before = server_.requests().size();
    QVERIFY(startOn(run, "/spin"));
    QVERIFY(requestedSince(before, "/spinning"));
    QCOMPARE(run.useCopyButton(1000), QString());
    QCOMPARE(run.useCheckBox(1000), QString());
    QCOMPARE(run.closeCleanly(), QString());
}

QTEST_MAIN(RobustnessTest)
#include "tst_robustness.moc"
