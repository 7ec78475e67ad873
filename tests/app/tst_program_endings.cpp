// The built program's endings seen from outside: a signal closes it as its
// close button does, losing the window system leaves nothing behind, and its
// temporary folder exists only while a download runs; what a killed run left
// there goes at the next start, and nothing else does.

#include <QDir>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/time.h>
#include <unistd.h>

#include "programrun.h"
#include "spin.h"
#include "testmain.h"
#include "testserver.h"

class ProgramEndingsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void signalClosesAsTheCloseButtonDoes_data();
    void signalClosesAsTheCloseButtonDoes();
    void lostDisplayLeavesNothing();
    void killedRunLeavesNoDownloadFolder();
    void downloadFolderOnlyWhileADownloadRuns();
    void killedRunsLeftoversGoAtTheNextStart();

private:
    // The run's own home and temporary folders.
    void givePlaces(ProgramRun &run);
    bool startOn(ProgramRun &run, const QString &path);
    QString pageTitle(ProgramRun &run) { return run.pages().value(0).title; }
    QStringList temporaryEntries() const
    {
        return QDir(tmp()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    QString tmp() const { return places_->filePath("tmp"); }

    TestServer server_;
    QScopedPointer<QTemporaryDir> places_;
};

void ProgramEndingsTest::initTestCase()
{
    QVERIFY(server_.start());
    server_.setPage("/page", "<title>Page</title><body style='margin:0;height:100vh'"
                             " onclick=\"location.href = '/stalled.bin'\">");
    server_.setStalled("/stalled.bin", QByteArray(1000, 'x'), 1 << 20, "application/octet-stream");
}

void ProgramEndingsTest::init()
{
    places_.reset(new QTemporaryDir);
    QVERIFY(places_->isValid());
    for (const char *folder : {"home/Downloads", "tmp"})
        QVERIFY(QDir().mkpath(places_->filePath(folder)));
}

void ProgramEndingsTest::givePlaces(ProgramRun &run)
{
    run.setEnvironmentVariable("HOME", places_->filePath("home"));
    run.setEnvironmentVariable("TMPDIR", tmp());
}

bool ProgramEndingsTest::startOn(ProgramRun &run, const QString &path)
{
    givePlaces(run);
    return run.start({server_.url(path).toString()}) && !run.waitForDialog().isEmpty()
           && spinUntil([&] { return !pageTitle(run).isEmpty(); }, 20000);
}

void ProgramEndingsTest::signalClosesAsTheCloseButtonDoes_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("downloading");

    QTest::newRow("SIGTERM") << SIGTERM << false;
    QTest::newRow("SIGHUP") << SIGHUP << false;
    QTest::newRow("SIGINT") << SIGINT << false;
    QTest::newRow("SIGTERM while a download runs") << SIGTERM << true;
    QTest::newRow("SIGINT while a download runs") << SIGINT << true;
}

void ProgramEndingsTest::signalClosesAsTheCloseButtonDoes()
{
    QFETCH(int, signal);
    QFETCH(bool, downloading);

    ProgramRun run;
    QVERIFY(startOn(run, "/page"));
    if (downloading) {
        QVERIFY(spinUntil(
            [&] { return run.clickIntoPage(100, 100) && !run.waitForWindow("Save file", 5000).isEmpty(); }, 30000));
        QVERIFY(run.pressKeys({"Return"}));
        QVERIFY(!run.waitForWindow("Download").isEmpty());
        QCOMPARE(temporaryEntries().size(), 1);
    }
    QCOMPARE(::kill(static_cast<pid_t>(run.pid()), signal), 0);
    QCOMPARE(run.checkCleanExit(1000), QString());
    QCOMPARE(temporaryEntries(), QStringList());
}

void ProgramEndingsTest::lostDisplayLeavesNothing()
{
    // A display of its own, which the test takes away.
    QProcess server;
    server.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    QVERIFY(server.waitForStarted());
    QVERIFY(spinUntil([&] { return server.canReadLine(); }));
    const QString display = ':' + QString::fromLatin1(server.readLine().trimmed());

    ProgramRun run;
    run.setEnvironmentVariable("DISPLAY", display);
    givePlaces(run);
    // What the toolkit and the window system's library say as they end the program.
    run.expectStandardError("The X11 connection broke.*");
    run.expectStandardError("XIO: .*");
    run.expectStandardError("\\s*after \\d+ requests .*");
    // The program is ended from inside the toolkit's event loop, with all it
    // holds still in use and half of it torn down by the exit: no leak report
    // can tell anything there.
    run.skipLeakCheck();
    QVERIFY(run.start({server_.url("/stalled.bin").toString()}));
    // The download is fetched while the user is asked where to save it.
    QVERIFY(spinUntil([&] { return temporaryEntries().size() == 1; }, 20000));
    server.kill();
    QVERIFY(server.waitForFinished());
    // The toolkit, or the window system's library, ends the program at once
    // when its display goes (exit code 1; seen crashing on the way out too):
    // nothing of it is left, whatever its exit code.
    const QString ending = run.checkCleanExit(5000);
    QVERIFY2(ending == "exit code 1" || ending == "crashed", qPrintable(ending));
    QCOMPARE(temporaryEntries(), QStringList());
}

void ProgramEndingsTest::killedRunLeavesNoDownloadFolder()
{
    ProgramRun run;
    givePlaces(run);
    QVERIFY(run.start({server_.url("/stalled.bin").toString()}));
    QVERIFY(spinUntil([&] { return temporaryEntries().size() == 1; }, 20000));
    QCOMPARE(::kill(static_cast<pid_t>(run.pid()), SIGKILL), 0);
    QCOMPARE(run.checkCleanExit(5000), QStringLiteral("crashed"));
    // Removed from outside the process, once it has gone.
    QVERIFY2(spinUntil([&] { return temporaryEntries().isEmpty(); }, 5000), qPrintable(temporaryEntries().join(' ')));
}

void ProgramEndingsTest::downloadFolderOnlyWhileADownloadRuns()
{
    ProgramRun run;
    QVERIFY(startOn(run, "/page"));
    QCOMPARE(temporaryEntries(), QStringList());
    QVERIFY(spinUntil([&] { return run.clickIntoPage(100, 100) && !run.waitForWindow("Save file", 5000).isEmpty(); },
                      30000));
    const QStringList entries = temporaryEntries();
    QCOMPARE(entries.size(), 1);
    QVERIFY2(QRegularExpression("^VovovUvudi-[A-Za-z0-9]{6}$").match(entries.value(0)).hasMatch(),
             qPrintable(entries.value(0)));
    // Cancelled: the program runs on, without it.
    QVERIFY(run.pressKeys({"Escape"}));
    QVERIFY(spinUntil([&] { return run.topLevelWindows().size() == 1; }));
    QVERIFY2(spinUntil([&] { return temporaryEntries().isEmpty(); }),
             qPrintable(temporaryEntries().join(' ') + run.topLevelWindows().join(' ')));
    QCOMPARE(run.closeCleanly(), QString());
    QCOMPARE(temporaryEntries(), QStringList());
}

void ProgramEndingsTest::killedRunsLeftoversGoAtTheNextStart()
{
    const QDir temporary(tmp());
    const auto makeFolder = [&](const QString &name, bool withLock) {
        QVERIFY(temporary.mkpath(name + "/7"));
        QFile partial(temporary.filePath(name + "/7/partial.bin"));
        QVERIFY(partial.open(QIODevice::WriteOnly));
        partial.write(QByteArray(1000, 'x'));
        partial.close();
        if (withLock) {
            QFile lock(temporary.filePath(name + "/.lock"));
            QVERIFY(lock.open(QIODevice::WriteOnly));
        }
    };
    const auto age = [&](const QString &name) {
        const timeval hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        QCOMPARE(utimes(QFile::encodeName(temporary.filePath(name)).constData(), hourAgo), 0);
    };
    // Left by killed runs.
    makeFolder("VovovUvudi-Killed", true);
    makeFolder("VovovUvudi-0ldRun", false);
    age("VovovUvudi-0ldRun");
    // Not theirs to take: a running copy's (it holds its lock), one being made
    // now, another program's, names that only look alike, links and files.
    makeFolder("VovovUvudi-Living", true);
    const int held = open(QFile::encodeName(temporary.filePath("VovovUvudi-Living/.lock")).constData(), O_RDONLY);
    QVERIFY(held >= 0);
    QCOMPARE(flock(held, LOCK_EX | LOCK_NB), 0);
    makeFolder("VovovUvudi-Making", false);
    makeFolder("Other-Killed", true);
    age("Other-Killed");
    makeFolder("VovovUvudi-Killed-too-long", true);
    makeFolder("elsewhere", true);
    QVERIFY(QFile::link(temporary.filePath("elsewhere"), temporary.filePath("VovovUvudi-Linked")));
    QFile file(temporary.filePath("VovovUvudi-AFile1"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QStringList kept = {"VovovUvudi-Living", "VovovUvudi-Making", "Other-Killed",     "VovovUvudi-Killed-too-long",
                        "elsewhere",         "VovovUvudi-Linked", "VovovUvudi-AFile1"};
    // Another user's, where the test may give one away.
    if (getuid() == 0) {
        makeFolder("VovovUvudi-NotMin", true);
        age("VovovUvudi-NotMin");
        QCOMPARE(chown(QFile::encodeName(temporary.filePath("VovovUvudi-NotMin")).constData(), 65534, 65534), 0);
        kept << "VovovUvudi-NotMin";
    }
    kept.sort(Qt::CaseInsensitive);

    ProgramRun run;
    QVERIFY(startOn(run, "/page"));
    QCOMPARE(temporaryEntries(), kept);
    QCOMPARE(QDir(temporary.filePath("elsewhere/7")).entryList(QDir::Files), QStringList{"partial.bin"});
    QCOMPARE(run.closeCleanly(), QString());
    QCOMPARE(temporaryEntries(), kept);
    close(held);
}

TEST_MAIN(ProgramEndingsTest)
#include "tst_program_endings.moc"
