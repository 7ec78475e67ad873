#include <QDirIterator>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "testserver.h"

namespace {

// The probe's report: its key=value lines in order, and what it wrote to stderr.
struct ProbeRun {
    QStringList lines;
    QByteArray errors;
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;

    QString value(const QString &key) const
    {
        for (const QString &line : lines) {
            if (line.startsWith(key + QLatin1Char('=')))
                return line.mid(key.size() + 1);
        }
        return QString();
    }
};

QProcessEnvironment probeEnvironment(const QUrl &page, const QString &runtimeDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The engine turns the sandbox off itself when told so; this variable would make it say so.
    env.remove("QTWEBENGINE_DISABLE_SANDBOX");
    env.insert("XDG_RUNTIME_DIR", runtimeDir);
    env.insert("PROBE_URL", page.toString());
    env.insert("PROBE_TITLE", "Probe page");
    return env;
}

ProbeRun finish(QProcess &probe)
{
    ProbeRun run;
    // The probe loads its page from this process's server: keep the event loop going.
    if (probe.state() != QProcess::NotRunning) {
        QSignalSpy finished(&probe, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
        if (!finished.wait(30000)) {
            probe.kill();
            probe.waitForFinished(5000);
        }
    }
    run.lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.errors = probe.readAllStandardError();
    run.exitCode = probe.exitCode();
    run.exitStatus = probe.exitStatus();
    return run;
}

ProbeRun runProbe(const QProcessEnvironment &env, const QStringList &args = {})
{
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(ENGINE_PROBE), args);
    return finish(probe);
}

}  // namespace

class EngineProcessTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void shutdownAfterClickClosesBrowserAndExitsCleanly();
    void startFailsWhenEngineIsBrokenAndProcessGoesOn_data();
    void startFailsWhenEngineIsBrokenAndProcessGoesOn();
    void pageAddressIsNeverAnEngineSwitch();
    void browsingWritesNothingUnderHome();
    void pageOutOfMemoryTwiceSaysSo();

private:
    QProcessEnvironment environment(const QString &path) const
    {
        return probeEnvironment(server_.url(path), runtimeDir_.path());
    }

    TestServer server_;
    QTemporaryDir runtimeDir_;
};

void EngineProcessTest::initTestCase()
{
    qRegisterMetaType<QProcess::ExitStatus>();
    QVERIFY(runtimeDir_.isValid());
    QFile::setPermissions(runtimeDir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(server_.start());
    server_.setPage("/page", "<title>Probe page</title><p>text</p>");
    server_.setPage("/hog", "<title>Hog</title><script>const kept = [];"
                            " while (true) kept.push(new Array(100000).fill(kept.length))</script>");
}

void EngineProcessTest::shutdownAfterClickClosesBrowserAndExitsCleanly()
{
    QProcessEnvironment env = environment("/page");
    env.insert("PROBE_CLICK", "1");
    const ProbeRun run = runProbe(env);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.lines.contains("clicked"), qPrintable(run.lines.join('|')));
    QVERIFY2(run.lines.indexOf("beforeclose") > run.lines.indexOf("clicked"), qPrintable(run.lines.join('|')));
    QVERIFY2(run.value("shutdown_ms").toInt() < 5000, qPrintable(run.value("shutdown_ms")));
    QVERIFY2(run.errors.isEmpty(), run.errors.constData());
}

void EngineProcessTest::startFailsWhenEngineIsBrokenAndProcessGoesOn_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");

    QTest::newRow("helper program missing") << "QTWEBENGINE_PROCESS_PATH" << "/nonexistent/QtWebEngineProcess";
    // A module of the same name first on the import path stands in for a broken installation.
    QTest::newRow("engine's QML module broken") << "QML2_IMPORT_PATH" << "qml";
}

void EngineProcessTest::startFailsWhenEngineIsBrokenAndProcessGoesOn()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("qml/QtWebEngine"));
    QFile module(dir.filePath("qml/QtWebEngine/qmldir"));
    QVERIFY(module.open(QIODevice::WriteOnly));
    module.write("module QtWebEngine\nplugin missing\n");
    module.close();

    QProcessEnvironment env = environment("/page");
    env.insert(variable, value.startsWith('/') ? value : dir.filePath(value));
    const ProbeRun run = runProbe(env);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.value("init"), QStringLiteral("0"));
    QVERIFY(run.lines.contains("alive"));
}

void EngineProcessTest::pageAddressIsNeverAnEngineSwitch()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Would leave a mark for every renderer it prefixed, were it ever run.
    const QString marker = dir.filePath("ran");
    const QString prefix = dir.filePath("prefix.sh");
    QFile script(prefix);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ntouch " + marker.toUtf8() + "\nexec \"$@\"\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    const quint16 port = TestServer::closedPort();

    QProcessEnvironment env = environment("/page");
    env.insert("PROBE_HOLD", "1");
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(ENGINE_PROBE), {"--renderer-cmd-prefix=" + prefix,
                                               QStringLiteral("--remote-debugging-port=%1").arg(port)});
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT((output += probe.readAllStandardOutput()).contains("ready"), 20000);

    // The debugging port named after argument 1 does reach the engine.
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json").arg(port))));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QVERIFY(reply->readAll().contains(server_.url("/page").toEncoded()));
    delete reply;

    probe.write("quit\n");
    const ProbeRun run = finish(probe);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(!QFile::exists(marker), "argument 1 was taken for an engine switch");
}

void EngineProcessTest::browsingWritesNothingUnderHome()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = environment("/page");
    env.insert("PROBE_CLICK", "1");
    env.insert("HOME", home.path());
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        env.remove(name);
    const ProbeRun run = runProbe(env);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.lines.contains("clicked"));

    QStringList written;
    QDirIterator it(home.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        written << it.next();
    QVERIFY2(written.isEmpty(), qPrintable(written.join('\n')));
}

void EngineProcessTest::pageOutOfMemoryTwiceSaysSo()
{
    QProcessEnvironment env = environment("/hog?a=1&b=2");
    env.insert("PROBE_TITLE", "Page stopped");
    // A small heap for the page's scripts, which the page fills at once, each time it is loaded.
    const ProbeRun run = runProbe(env, {"argument-1", "--js-flags=--max-old-space-size=64"});
    QCOMPARE(run.exitCode, 0);
    const QString shown = QUrl::fromPercentEncoding(run.value("url").toUtf8());
    QVERIFY2(shown.startsWith("data:text/html"), qPrintable(shown));
    const QString escaped = server_.url("/hog?a=1").toString() + "&amp;b=2";
    QVERIFY2(shown.contains(QStringLiteral("The page %1 stopped: its process ran out of memory.").arg(escaped)),
             qPrintable(shown));
}

QTEST_GUILESS_MAIN(EngineProcessTest)
#include "tst_engine_process.moc"
