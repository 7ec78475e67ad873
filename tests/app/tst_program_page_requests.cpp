// The built program answering what its page asks, seen from outside: the
// dialogs as X windows, driven by keys and clicks as a user would; what the
// page received through the DevTools endpoint; what is written to disk through
// the program's home, working and temporary folders.

#include <QCryptographicHash>
#include <QDirIterator>
#include <QtTest>
#include <csignal>

#include "programrun.h"
#include "spin.h"
#include "testserver.h"

namespace {

// Every file and folder under the folder, with a digest of each file's bytes.
QMap<QString, QByteArray> contents(const QString &folder)
{
    QMap<QString, QByteArray> found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        const bool isFile = it.fileInfo().isFile() && file.open(QIODevice::ReadOnly);
        found.insert(QDir(folder).relativeFilePath(path),
                     isFile ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex() : "folder");
    }
    return found;
}

QString describe(const QMap<QString, QByteArray> &contents)
{
    QStringList entries;
    for (auto it = contents.begin(); it != contents.end(); ++it)
        entries << it.key() + '=' + it.value();
    return entries.join(' ');
}

// The share of the image's pixels that have that colour, give or take a little.
double shareOf(const QImage &image, const QColor &colour)
{
    if (image.isNull())
        return 0;
    qint64 like = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            like += qAbs(pixel.red() - colour.red()) + qAbs(pixel.green() - colour.green())
                                + qAbs(pixel.blue() - colour.blue())
                            < 24
                        ? 1
                        : 0;
        }
    }
    return double(like) / (qint64(image.width()) * image.height());
}

}  // namespace

class ProgramPageRequestsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void pageReceivesWhatTheUserChose_data();
    void pageReceivesWhatTheUserChose();
    void closesWithADialogOpen_data();
    void closesWithADialogOpen();
    void windowCloseEndsTheProgram();
    void downloadIsSavedWhereTheUserChose_data();
    void downloadIsSavedWhereTheUserChose();
    void capturePermissionsAreDenied();
    void closesWithTheToolkitsQuestionOpen();
    void focusComesBackToThePage_data();
    void focusComesBackToThePage();
    void fullScreenEndsWithThePageBack_data();
    void fullScreenEndsWithThePageBack();

private:
    // Starts the program on a page of the server, with its own home, working and
    // temporary folders, and waits for the dialog.
    bool startOn(ProgramRun &run, const QString &address, const QStringList &switches = {});
    QString pageTitle(ProgramRun &run);
    bool waitForTitle(ProgramRun &run, const QString &title, int timeoutMs = 20000)
    {
        return spinUntil([&] { return pageTitle(run) == title; }, timeoutMs);
    }
    QString place(const QString &name) const { return QDir(places_->path()).filePath(name); }

    TestServer server_;
    QByteArray download_;
    QScopedPointer<QTemporaryDir> places_;
};

void ProgramPageRequestsTest::initTestCase()
{
    QVERIFY(server_.start());
    for (int i = 0; i < 200000; ++i)
        download_ += char(i * 13 % 253);
    server_.setPage("/archive.zip", download_, 200, "application/zip");
    server_.setPage("/report", download_, 200,
                    "application/octet-stream\r\nContent-Disposition: attachment; filename=\"report.bin\"");
    server_.setStalled("/stalled.bin", download_.left(1000), download_.size(), "application/octet-stream");
    server_.setPage("/secret", "<title>Secret</title>");
    server_.setSignIn("/secret", "Vendor", "user:pass", "<title>Refused</title>");
}

void ProgramPageRequestsTest::init()
{
    places_.reset(new QTemporaryDir);
    QVERIFY(places_->isValid());
    for (const char *folder : {"home/Downloads", "work", "tmp"})
        QVERIFY(QDir().mkpath(place(folder)));
}

bool ProgramPageRequestsTest::startOn(ProgramRun &run, const QString &address, const QStringList &switches)
{
    run.setEnvironmentVariable("HOME", place("home"));
    run.setEnvironmentVariable("TMPDIR", place("tmp"));
    run.setWorkingDirectory(place("work"));
    return run.start(QStringList{address} + switches) && !run.waitForDialog().isEmpty();
}

QString ProgramPageRequestsTest::pageTitle(ProgramRun &run)
{
    return run.pages().value(0).title;
}

void ProgramPageRequestsTest::pageReceivesWhatTheUserChose_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("dialog");  // its title
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("title");

    const QString says = QStringLiteral("127.0.0.1:%1 says").arg(server_.url("/").port());
    const QString ask =
        QStringLiteral("<title>Asking</title><script>onload = () => document.title = 'got ' + %1</script>");
    QTest::newRow("alert, OK") << ask.arg("alert('?')") << says << QString() << QStringList{"Return"}
                               << "got undefined";
    QTest::newRow("confirm, OK") << ask.arg("confirm('?')") << says << QString() << QStringList{"Return"} << "got true";
    QTest::newRow("confirm, Esc") << ask.arg("confirm('?')") << says << QString() << QStringList{"Escape"}
                                  << "got false";
    QTest::newRow("prompt, typed") << ask.arg("prompt('?', 'x')") << says << "typed words" << QStringList{"Return"}
                                   << "got typed words";
    QTest::newRow("sign-in") << "<iframe src='/secret' onload=\"document.title = 'got ' + contentDocument.title\">"
                             << "Sign in"
                             << "user\tpass" << QStringList{"Return"} << "got Secret";
}

void ProgramPageRequestsTest::pageReceivesWhatTheUserChose()
{
    QFETCH(QString, page);
    QFETCH(QString, dialog);
    QFETCH(QString, typed);
    QFETCH(QStringList, keys);
    QFETCH(QString, title);

    const QString path = QStringLiteral("/choice/%1").arg(qHash(QString(QTest::currentDataTag())));
    server_.setPage(path, page.toUtf8());
    ProgramRun run;
    QVERIFY(startOn(run, server_.url(path).toString()));
    QVERIFY(!run.waitForWindow(dialog).isEmpty());
    if (!typed.isEmpty()) {
        // Replaces the suggested text; a tab moves to the next field.
        QVERIFY(run.pressKeys({"ctrl+a"}));
        QVERIFY(run.typeText(typed));
    }
    QVERIFY(run.pressKeys(keys));
    QVERIFY2(waitForTitle(run, title), qPrintable(pageTitle(run)));
    QCOMPARE(run.topLevelWindows(), QStringList{run.dialog()});
    QCOMPARE(run.closeCleanly(), QString());
}

void ProgramPageRequestsTest::closesWithADialogOpen_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("mouseButton");   // a click into the page opens it; 0: the page opens it
    QTest::addColumn<QString>("dialog");    // the title of the window that shows; empty: any
    QTest::addColumn<QStringList>("keys");  // pressed in it before the close

    const QString fill =
        QStringLiteral("<body style='margin:0'><input %1 style='display:block;width:100vw;height:100vh'>");
    const QString says = QStringLiteral("127.0.0.1:%1 says").arg(server_.url("/").port());
    QTest::newRow("alert") << "<script>alert('open')</script>" << 0 << says << QStringList();
    QTest::newRow("confirm") << "<script>confirm('open')</script>" << 0 << says << QStringList();
    QTest::newRow("prompt") << "<script>prompt('open')</script>" << 0 << says << QStringList();
    QTest::newRow("sign-in") << "<iframe src='/secret'></iframe>" << 0 << "Sign in" << QStringList();
    QTest::newRow("context menu") << "<p style='height:100vh'>" << 3 << QString() << QStringList();
    QTest::newRow("file chooser") << fill.arg("type=file") << 1 << "Open file" << QStringList();
    QTest::newRow("colour chooser") << fill.arg("type=color") << 1 << "Choose a colour" << QStringList();
    QTest::newRow("save dialog of a download")
        << "<script>location.href = '/archive.zip'</script>" << 0 << "Save file" << QStringList();
    QTest::newRow("download under way") << "<script>location.href = '/stalled.bin'</script>" << 0 << "Save file"
                                        << QStringList{"Return"};
    QTest::newRow("print to PDF") << "<script>print()</script>" << 0 << "Print to PDF" << QStringList();
}

void ProgramPageRequestsTest::closesWithADialogOpen()
{
    QFETCH(QString, page);
    QFETCH(int, mouseButton);
    QFETCH(QString, dialog);
    QFETCH(QStringList, keys);

    const QString path = QStringLiteral("/open/%1").arg(qHash(QString(QTest::currentDataTag())));
    server_.setPage(path, page.toUtf8() + "<script>onload = () => requestAnimationFrame(() => fetch('/drawn"
                              + path.toUtf8() + "'))</script>");
    const auto home = contents(place("home"));
    const auto work = contents(place("work"));
    ProgramRun run;
    QVERIFY(startOn(run, server_.url(path).toString()));
    if (mouseButton) {
        QVERIFY(server_.waitForRequest("/drawn" + path));
        QVERIFY(run.clickIntoPage(100, 100, mouseButton));
    }
    if (dialog.isEmpty())
        QVERIFY(spinUntil([&] { return run.topLevelWindows().size() > 1; }));
    else
        QVERIFY(!run.waitForWindow(dialog).isEmpty());
    if (!keys.isEmpty()) {
        QVERIFY(run.pressKeys(keys));
        QVERIFY(!run.waitForWindow("Download").isEmpty());
    }
    QCOMPARE(run.closeCleanly(1000), QString());
    qInfo("close to exit: %lld ms", run.closeToExitMs());
    // Nothing is left of an unfinished download, nor of the dialogs.
    QCOMPARE(describe(contents(place("home"))), describe(home));
    QCOMPARE(describe(contents(place("work"))), describe(work));
    QCOMPARE(describe(contents(place("tmp"))), QString());
}

void ProgramPageRequestsTest::windowCloseEndsTheProgram()
{
    server_.setPage("/closing",
                    "<title>Closing</title><script>onload = () => setTimeout(() => window.close(), 100)</script>");
    ProgramRun run;
    // It may be gone before its window is found.
    run.setEnvironmentVariable("HOME", place("home"));
    run.setEnvironmentVariable("TMPDIR", place("tmp"));
    const int before = server_.requests().size();
    QVERIFY(run.start({server_.url("/closing").toString()}));
    QVERIFY(server_.waitForRequest("/closing", before));
    QCOMPARE(run.checkCleanExit(20000), QString());
}

void ProgramPageRequestsTest::downloadIsSavedWhereTheUserChose_data()
{
    QTest::addColumn<QString>("address");  // argument 1
    QTest::addColumn<QString>("name");     // the server's
    QTest::addColumn<bool>("save");        // or Cancel

    server_.setPage("/attaching", "<script>location.href = '/report'</script>");
    QTest::newRow("argument 1 is a download") << server_.url("/archive.zip").toString() << "archive.zip" << true;
    QTest::newRow("the page's attachment") << server_.url("/attaching").toString() << "report.bin" << true;
    QTest::newRow("cancelled") << server_.url("/archive.zip").toString() << "archive.zip" << false;
}

void ProgramPageRequestsTest::downloadIsSavedWhereTheUserChose()
{
    QFETCH(QString, address);
    QFETCH(QString, name);
    QFETCH(bool, save);

    auto home = contents(place("home"));
    const auto work = contents(place("work"));
    ProgramRun run;
    QVERIFY(startOn(run, address));
    QVERIFY(!run.waitForWindow("Save file").isEmpty());
    // The dialog starts in the download folder with the server's name: Return takes them.
    QVERIFY(run.pressKeys({save ? "Return" : "Escape"}));
    if (save) {
        const QString saved = place("home/Downloads/" + name);
        QVERIFY(!run.waitForWindow("Download").isEmpty());
        QVERIFY(spinUntil([&] { return QFileInfo(saved).size() == download_.size(); }, 20000));
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), download_);
        home.insert("Downloads/" + name, QCryptographicHash::hash(download_, QCryptographicHash::Md5).toHex());
    } else {
        QVERIFY(spinUntil([&] { return run.topLevelWindows() == QStringList{run.dialog()}; }));
    }
    QCOMPARE(run.closeCleanly(), QString());
    QCOMPARE(describe(contents(place("home"))), describe(home));
    QCOMPARE(describe(contents(place("work"))), describe(work));
    QCOMPARE(describe(contents(place("tmp"))), QString());
}

void ProgramPageRequestsTest::capturePermissionsAreDenied()
{
    // With devices to offer, the engine asks the program, which says no at once.
    server_.setPage("/capture",
                    "<title>Capturing</title><script>"
                    "const ask = c => navigator.mediaDevices.getUserMedia(c).then(() => 'granted', e => e.name);"
                    "Promise.all([ask({video: true}), ask({audio: true}), ask({video: true, audio: true})])"
                    ".then(got => document.title = got.join())</script>");
    ProgramRun run;
    QVERIFY(startOn(run, server_.url("/capture").toString(), {"--use-fake-device-for-media-stream"}));
    QVERIFY2(waitForTitle(run, "NotAllowedError,NotAllowedError,NotAllowedError"), qPrintable(pageTitle(run)));
    QCOMPARE(run.topLevelWindows(), QStringList{run.dialog()});
    QCOMPARE(run.closeCleanly(), QString());
}

void ProgramPageRequestsTest::closesWithTheToolkitsQuestionOpen()
{
    // Saving over a file the user has: the toolkit's file dialog asks first.
    QFile existing(place("home/Downloads/archive.zip"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("the user's own");
    existing.close();
    const auto home = contents(place("home"));
    ProgramRun run;
    QVERIFY(startOn(run, server_.url("/archive.zip").toString()));
    QVERIFY(!run.waitForWindow("Save file").isEmpty());
    QVERIFY(run.pressKeys({"Return"}));
    QVERIFY(spinUntil([&] { return run.topLevelWindows().size() == 3; }));
    QCOMPARE(run.closeCleanly(1000), QString());
    qInfo("close to exit: %lld ms", run.closeToExitMs());
    QCOMPARE(describe(contents(place("home"))), describe(home));
    QCOMPARE(describe(contents(place("tmp"))), QString());
}

void ProgramPageRequestsTest::focusComesBackToThePage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("mouseButton");   // a click into the page opens it; 0: the page opens it
    QTest::addColumn<QString>("dialog");    // the title of the window that shows; empty: any
    QTest::addColumn<QStringList>("keys");  // that close it

    const QString fill =
        QStringLiteral("<body style='margin:0'><input %1 style='display:block;width:100vw;height:100vh'>");
    const QString says = QStringLiteral("127.0.0.1:%1 says").arg(server_.url("/").port());
    QTest::newRow("alert") << "<script>onload = () => alert('open')</script>" << 0 << says << QStringList{"Return"};
    QTest::newRow("confirm") << "<script>onload = () => confirm('open')</script>" << 0 << says << QStringList{"Escape"};
    QTest::newRow("sign-in") << "<iframe src='/secret'></iframe>" << 0 << "Sign in" << QStringList{"Escape"};
    QTest::newRow("context menu") << fill.arg("type=text") << 3 << QString() << QStringList{"Escape"};
    QTest::newRow("file chooser") << fill.arg("type=file") << 1 << "Open file" << QStringList{"Escape"};
    QTest::newRow("colour chooser") << fill.arg("type=color") << 1 << "Choose a colour" << QStringList{"Escape"};
}

void ProgramPageRequestsTest::focusComesBackToThePage()
{
    QFETCH(QString, page);
    QFETCH(int, mouseButton);
    QFETCH(QString, dialog);
    QFETCH(QStringList, keys);

    // The page writes down every key it hears.
    const QString path = QStringLiteral("/focus/%1").arg(qHash(QString(QTest::currentDataTag())));
    server_.setPage(path, "<title>keys:</title><script>addEventListener('keydown', e => document.title += e.key, "
                          "true)</script>"
                              + page.toUtf8() + "<script>requestAnimationFrame(() => fetch('/drawn" + path.toUtf8()
                              + "'))</script>");
    ProgramRun run;
    const int before = server_.requests().size();
    QVERIFY(startOn(run, server_.url(path).toString()));
    if (mouseButton) {
        QVERIFY(server_.waitForRequest("/drawn" + path, before));
        QVERIFY(run.clickIntoPage(100, 100, mouseButton));
    }
    if (dialog.isEmpty())
        QVERIFY(spinUntil([&] { return run.topLevelWindows().size() > 1; }));
    else
        QVERIFY(!run.waitForWindow(dialog).isEmpty());
    QVERIFY(run.pressKeys(keys));
    QVERIFY(spinUntil([&] { return run.topLevelWindows() == QStringList{run.dialog()}; }));
    // Typed as a user does, into whatever has the keyboard now.
    QVERIFY(run.typeText("abc"));
    QVERIFY2(waitForTitle(run, "keys:abc"), qPrintable(pageTitle(run)));
    QCOMPARE(run.topLevelWindows(), QStringList{run.dialog()});
    QCOMPARE(run.closeCleanly(), QString());
}

void ProgramPageRequestsTest::fullScreenEndsWithThePageBack_data()
{
    QTest::addColumn<QString>("ending");

    QTest::newRow("Esc") << "Esc";
    QTest::newRow("the page's exitFullscreen()") << "x";
    QTest::newRow("the page navigates") << "n";
    QTest::newRow("a dialog of the page") << "a";
    QTest::newRow("its process dies") << "kill";
    QTest::newRow("the program's window closes") << "close";
}

void ProgramPageRequestsTest::fullScreenEndsWithThePageBack()
{
    QFETCH(QString, ending);

    const QColor blue(Qt::blue);
    // Full screen on a click; keys end it in the page's ways.
    server_.setPage("/video", "<body style='margin:0'><div style='width:100vw;height:100vh;background:blue'"
                              " onclick='this.requestFullscreen()'></div><script>"
                              "const show = () => document.title = (document.fullscreenElement ? 'full ' : 'normal ')"
                              " + innerWidth + 'x' + innerHeight;"
                              "onkeydown = e => ({x: () => document.exitFullscreen(), n: () => location.href = "
                              "'/video', a: () => alert('over')}[e.key] || (() => {}))();"
                              "onresize = show; onload = () => requestAnimationFrame(show)</script>");
    ProgramRun run;
    QVERIFY(startOn(run, server_.url("/video").toString()));
    QVERIFY(spinUntil([&] { return pageTitle(run).startsWith("normal "); }, 20000));
    const QString normal = pageTitle(run);
    const QString before = run.windowTree(run.dialog());
    const QImage shown = run.browserImage();
    QCOMPARE(shareOf(shown, blue), 1.0);

    // On a loaded machine the first click into a page just shown was seen lost, once.
    QVERIFY(spinUntil([&] { return run.clickIntoPage(100, 100) && waitForTitle(run, "full 1600x1200", 5000); }, 30000));
    // The page alone covers the screen, under a notice at the top that says how to leave.
    QCOMPARE(run.topLevelWindows().size(), 2);
    QImage screen;
    QVERIFY(spinUntil([&] { return shareOf(screen = run.screenImage(), blue) > 0.95; }));
    const QRect top(400, 0, 800, 100);
    QVERIFY(shareOf(screen.copy(top), blue) < 0.9);
    QCOMPARE(shareOf(screen.copy(0, 200, 1600, 1000), blue), 1.0);

    if (ending == "close") {
        QCOMPARE(run.closeCleanly(1000), QString());
        return;
    }
    if (ending == "Esc") {
        // The notice goes by itself.
        QVERIFY(spinUntil([&] { return shareOf(run.screenImage().copy(top), blue) == 1.0; }, 10000));
        QVERIFY(run.pressKeys({"Escape"}));
    } else if (ending == "kill") {
        for (const qint64 renderer : run.renderers())
            QCOMPARE(::kill(static_cast<pid_t>(renderer), SIGKILL), 0);
    } else {
        QVERIFY(run.typeText(ending));
    }
    if (ending == "a") {
        QVERIFY(!run.waitForWindow(QStringLiteral("127.0.0.1:%1 says").arg(server_.url("/").port())).isEmpty());
        QVERIFY(run.pressKeys({"Return"}));
    }
    QVERIFY2(waitForTitle(run, normal), qPrintable(pageTitle(run)));
    QCOMPARE(run.topLevelWindows(), QStringList{run.dialog()});
    QCOMPARE(run.windowTree(run.dialog()), before);
    // Drawn again in the dialog, at the dialog's size.
    QImage back;
    QVERIFY(spinUntil([&] { return shareOf(back = run.browserImage(), blue) == 1.0; }));
    QCOMPARE(back.size(), shown.size());
    QCOMPARE(run.useCopyButton(), QString());
    QCOMPARE(run.closeCleanly(), QString());
}

QTEST_MAIN(ProgramPageRequestsTest)
#include "tst_program_page_requests.moc"
