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
    QString tmp() const { return places_->filePath(QStringLiteral("tmp")); }

    TestServer server_;
    QScopedPointer<QTemporaryDir> places_;
};

void ProgramEndingsTest::initTestCase()
{
    QVERIFY(server_.start());
    server_.setPage(QStringLiteral("/page"), "<title>Page</title><body style='margin:0;height:100vh'"
                                             " onclick=\"location.href = '/stalled.bin'\">");
    server_.setStalled(QStringLiteral("/stalled.bin"), QByteArray(1000, 'x'), 1 << 20, "application/octet-stream");
}

void ProgramEndingsTest::init()
{
    places_.reset(new QTemporaryDir);
    QVERIFY(places_->isValid());
    for (const char *folder : {"home/Downloads", "tmp"})
        QVERIFY(QDir().mkpath(places_->filePath(QLatin1String(folder))));
}

void ProgramEndingsTest::givePlaces(ProgramRun &run)
{
    run.setEnvironmentVariable(QStringLiteral("HOME"), places_->filePath(QStringLiteral("home")));
    run.setEnvironmentVariable(QStringLiteral("TMPDIR"), tmp());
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
    QVERIFY(startOn(run, QStringLiteral("/page")));
    if (downloading) {
        QVERIFY(spinUntil(
            [&] {
                return run.clickIntoPage(100, 100) && !run.waitForWindow(QStringLiteral("Save file"), 5000).isEmpty();
            },
            30000));
        QVERIFY(run.pressKeys({QStringLiteral("Return")}));
        QVERIFY(!run.waitForWindow(QStringLiteral("Download")).isEmpty());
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
    server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(server.waitForStarted());
    QVERIFY(spinUntil([&] { return server.canReadLine(); }));
    const QString display = QLatin1Char(':') + QString::fromLatin1(server.readLine().trimmed());

    ProgramRun run;
    run.setEnvironmentVariable(QStringLiteral("DISPLAY"), display);
    givePlaces(run);
    // What the toolkit and the window system's library say as they end the program.
    run.expectStandardError(QStringLiteral("The X11 connection broke.*"));
    run.expectStandardError(QStringLiteral("XIO: .*"));
    run.expectStandardError(QStringLiteral("\\s*after \\d+ requests .*"));
    // The program is ended from inside the toolkit's event loop, with all it
    // holds still in use and half of it torn down by the exit: no leak report
    // can tell anything there.
    run.skipLeakCheck();
    QVERIFY(run.start({server_.url(QStringLiteral("/stalled.bin")).toString()}));
    // The download is fetched while the user is asked where to save it.
    QVERIFY(spinUntil([&] { return temporaryEntries().size() == 1; }, 20000));
    server.kill();
    QVERIFY(server.waitForFinished());
    // The toolkit, or the window system's library, ends the program at once
    // when its display goes (exit code 1; seen crashing on the way out too):
    // nothing of it is left, whatever its exit code.
    const QString ending = run.checkCleanExit(5000);
    QVERIFY2(ending == QLatin1String("exit code 1") || ending == QLatin1String("crashed"), qPrintable(ending));
    QCOMPARE(temporaryEntries(), QStringList());
}

void ProgramEndingsTest::killedRunLeavesNoDownloadFolder()
{
    ProgramRun run;
    givePlaces(run);
    QVERIFY(run.start({server_.url(QStringLiteral("/stalled.bin")).toString()}));
    // Killed once the download is being asked about: by then its folder has
    // its janitor. (A run killed while the folder is being made leaves it to
    // the next start: killedRunsLeftoversGoAtTheNextStart.)
    QVERIFY(!run.waitForWindow(QStringLiteral("Save file"), 20000).isEmpty());
    QCOMPARE(temporaryEntries().size(), 1);
    QCOMPARE(::kill(static_cast<pid_t>(run.pid()), SIGKILL), 0);
    QCOMPARE(run.checkCleanExit(5000), QStringLiteral("crashed"));
    // Removed from outside the process, once it has gone.
    QVERIFY2(spinUntil([&] { return temporaryEntries().isEmpty(); }, 5000),
             qPrintable(temporaryEntries().join(QLatin1Char(' '))));
}

void ProgramEndingsTest::downloadFolderOnlyWhileADownloadRuns()
{
    ProgramRun run;
    QVERIFY(startOn(run, QStringLiteral("/page")));
    QCOMPARE(temporaryEntries(), QStringList());
    QVERIFY(spinUntil(
        [&] { return run.clickIntoPage(100, 100) && !run.waitForWindow(QStringLiteral("Save file"), 5000).isEmpty(); },
        30000));
    const QStringList entries = temporaryEntries();
    QCOMPARE(entries.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^VovovUvudi-[A-Za-z0-9]{6}$")).match(entries.value(0)).hasMatch(),
             qPrintable(entries.value(0)));
    // Cancelled: the program runs on, without it.
    QVERIFY(run.pressKeys({QStringLiteral("Escape")}));
    QVERIFY(spinUntil([&] { return run.topLevelWindows().size() == 1; }));
    QVERIFY2(spinUntil([&] { return temporaryEntries().isEmpty(); }),
             qPrintable(temporaryEntries().join(QLatin1Char(' ')) + run.topLevelWindows().join(QLatin1Char(' '))));
    QCOMPARE(run.closeCleanly(), QString());
    QCOMPARE(temporaryEntries(), QStringList());
}

void ProgramEndingsTest::killedRunsLeftoversGoAtTheNextStart()
{
    const QDir temporary(tmp());
    const auto makeFolder = [&](const QString &name, bool withLock) {
        QVERIFY(temporary.mkpath(name + QLatin1String("/7")));
        QFile partial(temporary.filePath(name + QLatin1String("/7/partial.bin")));
        QVERIFY(partial.open(QIODevice::WriteOnly));
        partial.write(QByteArray(1000, 'x'));
        partial.close();
        if (withLock) {
            QFile lock(temporary.filePath(name + QLatin1String("/.lock")));
            QVERIFY(lock.open(QIODevice::WriteOnly));
        }
    };
    const auto age = [&](const QString &name) {
        const timeval hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        QCOMPARE(utimes(QFile::encodeName(temporary.filePath(name)).constData(), hourAgo), 0);
    };
    // Left by killed runs.
    makeFolder(QStringLiteral("VovovUvudi-Killed"), true);
    makeFolder(QStringLiteral("VovovUvudi-0ldRun"), false);
    age(QStringLiteral("VovovUvudi-0ldRun"));
    // Not theirs to take: a running copy's (it holds its lock), one being made
    // now, another program's, names that only look alike, links and files.
    makeFolder(QStringLiteral("VovovUvudi-Living"), true);
    const int held =
        open(QFile::encodeName(temporary.filePath(QStringLiteral("VovovUvudi-Living/.lock"))).constData(), O_RDONLY);
    QVERIFY(held >= 0);
    QCOMPARE(flock(held, LOCK_EX | LOCK_NB), 0);
    makeFolder(QStringLiteral("VovovUvudi-Making"), false);
    makeFolder(QStringLiteral("Other-Killed"), true);
    age(QStringLiteral("Other-Killed"));
    makeFolder(QStringLiteral("VovovUvudi-Killed-too-long"), true);
    makeFolder(QStringLiteral("elsewhere"), true);
    QVERIFY(QFile::link(temporary.filePath(QStringLiteral("elsewhere")),
                        temporary.filePath(QStringLiteral("VovovUvudi-Linked"))));
    QFile file(temporary.filePath(QStringLiteral("VovovUvudi-AFile1")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QStringList kept = {QStringLiteral("VovovUvudi-Living"), QStringLiteral("VovovUvudi-Making"),
                        QStringLiteral("Other-Killed"),      QStringLiteral("VovovUvudi-Killed-too-long"),
                        QStringLiteral("elsewhere"),         QStringLiteral("VovovUvudi-Linked"),
                        QStringLiteral("VovovUvudi-AFile1")};
    // Another user's, where the test may give one away.
    if (getuid() == 0) {
        makeFolder(QStringLiteral("VovovUvudi-NotMin"), true);
        age(QStringLiteral("VovovUvudi-NotMin"));
        QCOMPARE(
            chown(QFile::encodeName(temporary.filePath(QStringLiteral("VovovUvudi-NotMin"))).constData(), 65534, 65534),
            0);
        kept << QStringLiteral("VovovUvudi-NotMin");
    }
    kept.sort(Qt::CaseInsensitive);

    ProgramRun run;
    QVERIFY(startOn(run, QStringLiteral("/page")));
    QCOMPARE(temporaryEntries(), kept);
    QCOMPARE(QDir(temporary.filePath(QStringLiteral("elsewhere/7"))).entryList(QDir::Files),
             QStringList{QStringLiteral("partial.bin")});
    QCOMPARE(run.closeCleanly(), QString());
    QCOMPARE(temporaryEntries(), kept);
    close(held);
}

TEST_MAIN(ProgramEndingsTest)
#include "tst_program_endings.moc"
