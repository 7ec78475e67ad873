/*
 * Starts the probe program named by ENGINE_PROBE as a child process under prepared environments
 * and checks what it reports: a clean exit, a quick shutdown after a click, a window drawn before
 * any helper process exists, going on when the engine cannot start, not taking its first argument
 * as an engine switch, writing nothing under HOME, and a message page for a page that runs out of
 * memory. probeEnvironment gives each case its starting environment, which the case then edits.
 * ProcessRun runs the probe and exposes its output lines and named values. initTestCase must run
 * first, since it starts the server whose addresses the environments carry.
 */
#include <QDirIterator>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "markingprefix.h"
#include "processrun.h"
#include "spin.h"
#include "testmain.h"
#include "testserver.h"

namespace {

// Built on the whole system environment, so the probe inherits whatever the test run itself was
// given; the three inserted variables carry the page address, the page title given to the probe,
// and the runtime folder.
QProcessEnvironment probeEnvironment(const QUrl &page, const QString &runtimeDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The engine turns the sandbox off itself when told so; this variable would make it say so.
    env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("PROBE_URL"), page.toString());
    env.insert(QStringLiteral("PROBE_TITLE"), QStringLiteral("Probe page"));
    return env;
}

ProcessRun runProbe(const QProcessEnvironment &env, const QStringList &args = {})
{
    return ProcessRun::of(QStringLiteral(ENGINE_PROBE), args, env);
}

}  // namespace

class EngineProcessTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void shutdownAfterClickClosesBrowserAndExitsCleanly();
    void windowIsDrawnBeforeTheEngineStarts();
    void startFailsWhenEngineIsBrokenAndProcessGoesOn_data();
    void startFailsWhenEngineIsBrokenAndProcessGoesOn();
    void pageAddressIsNeverAnEngineSwitch();
    void browsingWritesNothingUnderHome();
    void pageOutOfMemoryTwiceSaysSo();

private:
    // Joins a server path to the runtime folder all cases share; it needs server_ already started
    // by initTestCase.
    QProcessEnvironment environment(const QString &path) const
    {
        return probeEnvironment(server_.url(path), runtimeDir_.path());
    }

    TestServer server_;
    QTemporaryDir runtimeDir_;
};

void EngineProcessTest::initTestCase()
{
    QVERIFY(runtimeDir_.isValid());
    // Owner-only access (0700) on the folder that becomes every probe's XDG_RUNTIME_DIR, the mode
    // the XDG base directory specification asks of a runtime folder.
    QFile::setPermissions(runtimeDir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(server_.start());
    server_.setPage(QStringLiteral("/page"), "<title>Probe page</title><p>text</p>");
    // The script keeps every array it makes reachable through kept, each of 100000 elements, so
    // the page's memory only grows until the engine stops it.
    server_.setPage(QStringLiteral("/hog"), "<title>Hog</title><script>const kept = [];"
                                            " while (true) kept.push(new Array(100000).fill(kept.length))</script>");
}

void EngineProcessTest::shutdownAfterClickClosesBrowserAndExitsCleanly()
{
    QProcessEnvironment env = environment(QStringLiteral("/page"));
    env.insert(QStringLiteral("PROBE_CLICK"), QStringLiteral("1"));
    const ProcessRun run = runProbe(env);
    QVERIFY2(run.ok(), run.problem());
    const QStringList lines = run.lines();
    QVERIFY2(lines.contains(QLatin1String("clicked")), qPrintable(lines.join(QLatin1Char('|'))));
    // indexOf gives -1 for a missing line, and clicked is known to be present, so a run without
    // beforeclose fails here just as one where it comes first does.
    QVERIFY2(lines.indexOf(QLatin1String("beforeclose")) > lines.indexOf(QLatin1String("clicked")),
             qPrintable(lines.join(QLatin1Char('|'))));
    QVERIFY2(run.value(QStringLiteral("shutdown_ms")).toInt() < 5000,
             qPrintable(run.value(QStringLiteral("shutdown_ms"))));
    QVERIFY2(run.errors.isEmpty(), run.errors.constData());
}

void EngineProcessTest::windowIsDrawnBeforeTheEngineStarts()
{
    const ProcessRun run = runProbe(environment(QStringLiteral("/page")));
    QVERIFY2(run.ok(), run.problem());
    // No helper process yet when the window that holds the page is first drawn; then the page loads.
    QCOMPARE(run.value(QStringLiteral("helpers_at_first_paint")), QStringLiteral("0"));
    QCOMPARE(run.value(QStringLiteral("url")), server_.url(QStringLiteral("/page")).toString());
}

void EngineProcessTest::startFailsWhenEngineIsBrokenAndProcessGoesOn_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");

    QTest::newRow("helper program missing") << "QTWEBENGINE_PROCESS_PATH"
                                            << "/nonexistent/QtWebEngineProcess";
    // A module of the same name first on the import path stands in for a broken installation.
    QTest::newRow("engine's QML module broken") << "QML2_IMPORT_PATH"
                                                << "qml";
}

void EngineProcessTest::startFailsWhenEngineIsBrokenAndProcessGoesOn()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);

    // The fake module is written for every row, but only the QML2_IMPORT_PATH row points at it;
    // its qmldir names a plugin that is not in the folder.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("qml/QtWebEngine")));
    QFile module(dir.filePath(QStringLiteral("qml/QtWebEngine/qmldir")));
    QVERIFY(module.open(QIODevice::WriteOnly));
    module.write("module QtWebEngine\nplugin missing\n");
    module.close();

    QProcessEnvironment env = environment(QStringLiteral("/page"));
    // Relative row values are taken inside the temporary folder: "qml" becomes <dir>/qml, where
    // the fake QtWebEngine module lies, while "/nonexistent/QtWebEngineProcess" is kept as it is.
    env.insert(variable, value.startsWith(QLatin1Char('/')) ? value : dir.filePath(value));
    const ProcessRun run = runProbe(env);
    QVERIFY2(run.ok(), run.problem());
    // init reported as 0 together with the line alive means the engine did not start and the probe
    // kept running.
    QCOMPARE(run.value(QStringLiteral("init")), QStringLiteral("0"));
    QVERIFY(run.lines().contains(QLatin1String("alive")));
}

void EngineProcessTest::pageAddressIsNeverAnEngineSwitch()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const MarkingPrefix prefix(dir.path());
    QVERIFY(prefix.isValid());
    const quint16 port = TestServer::closedPort();

    QProcessEnvironment env = environment(QStringLiteral("/page"));
    env.insert(QStringLiteral("PROBE_HOLD"), QStringLiteral("1"));
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(ENGINE_PROBE),
                {prefix.engineSwitch(), QStringLiteral("--remote-debugging-port=%1").arg(port)});
    // peek leaves the bytes in the process's buffer, so the output seen here is still there for
    // ProcessRun::finish; 20000 is the limit passed to spinUntil.
    QVERIFY(spinUntil([&probe] { return probe.peek(1 << 16).contains("ready\n"); }, 20000));

    // The debugging port named after argument 1 does reach the engine.
    QNetworkAccessManager network;
    // The engine's remote-debugging endpoint /json lists its open pages, so finding the page's
    // encoded address in the body shows that the second argument reached the engine.
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json").arg(port))));
    QVERIFY(spinUntil([reply] { return reply->isFinished(); }));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QVERIFY(reply->readAll().contains(server_.url(QStringLiteral("/page")).toEncoded()));
    delete reply;

    probe.write("quit\n");
    const ProcessRun run = ProcessRun::finish(probe);
    QVERIFY2(run.ok(), run.problem());
    // prefix.ran() being false means the first argument, the prefix's engine switch, had no
    // effect, while the second argument did.
    QVERIFY2(!prefix.ran(), "argument 1 was taken for an engine switch");
}

void EngineProcessTest::browsingWritesNothingUnderHome()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = environment(QStringLiteral("/page"));
    env.insert(QStringLiteral("PROBE_CLICK"), QStringLiteral("1"));
    // With HOME a fresh temporary folder and the XDG_*_HOME variables removed, the default config,
    // cache and data folders all lie under HOME, so any file the browsing writes there is found
    // below.
    env.insert(QStringLiteral("HOME"), home.path());
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        env.remove(QString::fromLatin1(name));
    const ProcessRun run = runProbe(env);
    QVERIFY2(run.ok(), run.problem());
    QVERIFY(run.lines().contains(QLatin1String("clicked")));

    QStringList written;
    // Hidden entries are included, since folders such as .config start with a dot.
    QDirIterator it(home.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        written << it.next();
    QVERIFY2(written.isEmpty(), qPrintable(written.join(QLatin1Char('\n'))));
}

void EngineProcessTest::pageOutOfMemoryTwiceSaysSo()
{
    QProcessEnvironment env = environment(QStringLiteral("/hog?a=1&b=2"));
    env.insert(QStringLiteral("PROBE_TITLE"), QStringLiteral("Page stopped"));
    // A small heap for the page's scripts, which the page fills at once, each time it is loaded.
    const ProcessRun run =
        runProbe(env, {QStringLiteral("argument-1"), QStringLiteral("--js-flags=--max-old-space-size=64")});
    QVERIFY2(run.ok(), run.problem());
    const QString shown = QUrl::fromPercentEncoding(run.value(QStringLiteral("url")).toUtf8());
    QVERIFY2(shown.startsWith(QLatin1String("data:text/html")), qPrintable(shown));
    const QString escaped = server_.url(QStringLiteral("/hog?a=1")).toString() + QLatin1String("&amp;b=2");
    QVERIFY2(shown.contains(QStringLiteral("The page %1 stopped: its process ran out of memory.").arg(escaped)),
             qPrintable(shown));
}

TEST_GUILESS_MAIN(EngineProcessTest)
#include "tst_engine_process.moc"
