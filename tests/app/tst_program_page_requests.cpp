// The built program answering what its page asks, seen from outside: the
// dialogs as X windows, driven by keys and clicks as a user would; what the
// page received through the DevTools endpoint; what is written to disk through
// the program's home, working and temporary folders.

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>
#include <csignal>

#include "programrun.h"
#include "spin.h"
#include "testmain.h"
#include "testserver.h"

namespace {

// Every file and folder under the folder, with a digest of each file's bytes.
QMap<QString, QByteArray> contents(const QString &folder)
{
    // Keys are paths relative to the folder and values are hex MD5 digests or the word folder.
    // QMap keeps keys sorted, so two snapshots of the same tree list their entries in the same
    // order.
    QMap<QString, QByteArray> found;
    // Hidden and System are included so that dot files such as .bashrc, and anything written under
    // .config, count as contents. NoDotAndDotDot keeps the folder and its parent out of the
    // listing.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // An entry gets a digest only when it is a regular file that opens for reading. Every
        // other entry is recorded as folder.
        const bool isFile = it.fileInfo().isFile() && file.open(QIODevice::ReadOnly);
        // The relative path makes snapshots taken before and after a run comparable key by key.
        // For example, home/Downloads/archive.zip under home is stored as Downloads/archive.zip.
        found.insert(QDir(folder).relativeFilePath(path),
                     isFile ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex() : "folder");
    }
    return found;
}

// Flattens a snapshot into one sorted line so that a failing QCOMPARE prints both listings in
// full. For example, {Downloads: folder} becomes "Downloads=folder", and an empty snapshot becomes
// the empty string, which the tmp checks expect.
QString describe(const QMap<QString, QByteArray> &contents)
{
    QStringList entries;
    for (auto it = contents.begin(); it != contents.end(); ++it)
        entries << it.key() + QLatin1Char('=') + QString::fromUtf8(it.value());
    return entries.join(QLatin1Char(' '));
}

// The share of the image's pixels that have that colour, give or take a little.
double shareOf(const QImage &image, const QColor &colour)
{
    // A null image gives 0 rather than dividing by a zero pixel count, so checks such as == 1.0 or
    // > 0.95 fail instead of crashing.
    if (image.isNull())
        return 0;
    qint64 like = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // A pixel counts as like when its summed red, green and blue distance is under 24. For
            // example, (10,0,245) against blue (0,0,255) is 20 and counts, while (0,0,230) is 25
            // and does not.
            like += qAbs(pixel.red() - colour.red()) + qAbs(pixel.green() - colour.green())
                                + qAbs(pixel.blue() - colour.blue())
                            < 24
                        ? 1
                        : 0;
        }
    }
    // Multiplying in qint64 keeps width times height from overflowing int. The result lies in
    // [0,1] and is exactly 1.0 only when every pixel matched.
    return double(like) / (qint64(image.width()) * image.height());
}

}  // namespace

// Each test starts the program in a fresh ProgramRun against the shared TestServer, acts on its
// windows, then requires an empty-string result from closeCleanly and, in most tests, unchanged
// home, work and tmp snapshots.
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
    void offeredNamesAreSavedSafelyInTheDownloadFolder_data();
    void offeredNamesAreSavedSafelyInTheDownloadFolder();
    void silenceHoldsWhileThePageReloads();
    void floodsAreAskedOnce_data();
    void floodsAreAskedOnce();
    void longDialogsFitTheScreen_data();
    void longDialogsFitTheScreen();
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
    // value(0) on an empty list yields a default entry, so the title is empty before any page is
    // listed rather than an error.
    QString pageTitle(ProgramRun &run);
    bool waitForTitle(ProgramRun &run, const QString &title, int timeoutMs = 20000)
    {
        // Polls pageTitle until it equals the expected title or the timeout runs out. Callers
        // print the last title on failure.
        return spinUntil([&] { return pageTitle(run) == title; }, timeoutMs);
    }
    // Joins a name under the per-test temporary folder, for example home/Downloads.
    QString place(const QString &name) const { return QDir(places_->path()).filePath(name); }

    // Started once in initTestCase. Its pages outlive each test, so data functions and tests add
    // paths to it as they go.
    TestServer server_;
    // The body served for /archive.zip, /report and, in part, /stalled.bin. Saved files are
    // compared byte for byte against it.
    QByteArray download_;
    // Recreated by init() before each test row, so every row starts from empty home, work and tmp
    // folders.
    QScopedPointer<QTemporaryDir> places_;
};

void ProgramPageRequestsTest::initTestCase()
{
    QVERIFY(server_.start());
    // Fills 200000 bytes whose values change with position, so a truncated, shifted or reordered
    // copy cannot equal download_.
    for (int i = 0; i < 200000; ++i)
        download_ += char(i * 13 % 253);
    // No Content-Disposition here, so the offered name comes from the address: archive.zip.
    server_.setPage(QStringLiteral("/archive.zip"), download_, 200, "application/zip");
    // The content-type argument carries a second header line after CRLF, which names the
    // attachment report.bin. The downloadIsSavedWhereTheUserChose row for /attaching expects that
    // name.
    server_.setPage(QStringLiteral("/report"), download_, 200,
                    "application/octet-stream\r\nContent-Disposition: attachment; filename=\"report.bin\"");
    // Given only the first 1000 bytes but the full size, this download does not complete. The
    // "download under way" row relies on it still running when the program closes.
    server_.setStalled(QStringLiteral("/stalled.bin"), download_.left(1000), download_.size(),
                       "application/octet-stream");
    // alert blocks the frame's script, so 'answered' is posted to the parent only after the user
    // dismisses the dialog.
    server_.setPage(QStringLiteral("/embedded-alert"),
                    "<script>alert('?'); parent.postMessage('answered', '*')</script>");
    server_.setPage(QStringLiteral("/secret"), "<title>Secret</title>");
    // Typing the user:pass pair in the sign-in dialog yields the Secret page. Any other answer
    // yields the Refused title, which the page tests would not accept.
    server_.setSignIn(QStringLiteral("/secret"), "Vendor", "user:pass", "<title>Refused</title>");
}

void ProgramPageRequestsTest::init()
{
    // The previous QTemporaryDir is destroyed by reset, which removes its tree before the new one
    // is made.
    places_.reset(new QTemporaryDir);
    QVERIFY(places_->isValid());
    // home/Downloads exists from the start because most save dialogs are expected to open there.
    // offeredNamesAreSavedSafelyInTheDownloadFolder removes it on purpose.
    for (const char *folder : {"home/Downloads", "work", "tmp"})
        QVERIFY(QDir().mkpath(place(QLatin1String(folder))));
}

bool ProgramPageRequestsTest::startOn(ProgramRun &run, const QString &address, const QStringList &switches)
{
    // HOME and TMPDIR point into the temporary folder, so everything the program writes lands
    // where the snapshots can see it.
    run.setEnvironmentVariable(QStringLiteral("HOME"), place(QStringLiteral("home")));
    run.setEnvironmentVariable(QStringLiteral("TMPDIR"), place(QStringLiteral("tmp")));
    run.setWorkingDirectory(place(QStringLiteral("work")));
    // The address is argument 1 and switches follow it. A start counts only if the program also
    // shows its window, which the tests call run.dialog().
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

    const QString says = QStringLiteral("127.0.0.1:%1 says").arg(server_.url(QStringLiteral("/")).port());
    // After load, the page's title becomes "got " plus the dialog's return value. alert gives
    // undefined, confirm gives true on Return and false on Escape, and prompt gives the text.
    const QString ask =
        QStringLiteral("<title>Asking</title><script>onload = () => document.title = 'got ' + %1</script>");
    QTest::newRow("alert, OK") << ask.arg(QStringLiteral("alert('?')")) << says << QString()
                               << QStringList{QStringLiteral("Return")} << "got undefined";
    QTest::newRow("confirm, OK") << ask.arg(QStringLiteral("confirm('?')")) << says << QString()
                                 << QStringList{QStringLiteral("Return")} << "got true";
    QTest::newRow("confirm, Esc") << ask.arg(QStringLiteral("confirm('?')")) << says << QString()
                                  << QStringList{QStringLiteral("Escape")} << "got false";
    // The suggested 'x' is selected with ctrl+a and typed over, so the title shows only "typed
    // words".
    QTest::newRow("prompt, typed") << ask.arg(QStringLiteral("prompt('?', 'x')")) << says << "typed words"
                                   << QStringList{QStringLiteral("Return")} << "got typed words";
    // A frame of another site speaks for itself.
    QTest::newRow("alert of an embedded page of another site")
        << QStringLiteral("<title>Asking</title><iframe src='http://localhost:%1/embedded-alert'></iframe>"
                          "<script>onmessage = event => document.title = 'got ' + event.data</script>")
               .arg(server_.url(QStringLiteral("/")).port())
        << QStringLiteral("An embedded page at localhost:%1 says").arg(server_.url(QStringLiteral("/")).port())
        << QString() << QStringList{QStringLiteral("Return")} << "got answered";
    // The frame is same-origin, so its onload can read contentDocument.title. That title is Secret
    // only if the typed credentials were accepted. The tab in "user\tpass" moves from the name
    // field to the password field.
    QTest::newRow("sign-in") << "<iframe src='/secret' onload=\"document.title = 'got ' + contentDocument.title\">"
                             << "Sign in"
                             << "user\tpass" << QStringList{QStringLiteral("Return")} << "got Secret";
}

void ProgramPageRequestsTest::pageReceivesWhatTheUserChose()
{
    QFETCH(QString, page);
    QFETCH(QString, dialog);
    QFETCH(QString, typed);
    QFETCH(QStringList, keys);
    QFETCH(QString, title);

    // A per-row path from the hash of the data tag keeps rows from replacing each other's page on
    // the shared server.
    const QString path = QStringLiteral("/choice/%1").arg(qHash(QString::fromUtf8(QTest::currentDataTag())));
    server_.setPage(path, page.toUtf8());
    ProgramRun run;
    QVERIFY(startOn(run, server_.url(path).toString()));
    QVERIFY(!run.waitForWindow(dialog).isEmpty());
    if (!typed.isEmpty()) {
        // Replaces the suggested text; a tab moves to the next field.
        QVERIFY(run.pressKeys({QStringLiteral("ctrl+a")}));
        QVERIFY(run.typeText(typed));
    }
    QVERIFY(run.pressKeys(keys));
    // On timeout, the message shows the title the page actually reached.
    QVERIFY2(waitForTitle(run, title), qPrintable(pageTitle(run)));
    // Only the program's own window may remain, so the dialog must be gone and nothing else
    // opened.
    QCOMPARE(run.topLevelWindows(), QStringList{run.dialog()});
    // An empty string is the expected result. Anything else is reported as the failure text.
    QCOMPARE(run.closeCleanly(), QString());
}

void ProgramPageRequestsTest::closesWithADialogOpen_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("mouseButton");   // a click into the page opens it; 0: the page opens it
    QTest::addColumn<QString>("dialog");    // the title of the window that shows; empty: any
    QTest::addColumn<QStringList>("keys");  // pressed in it before the close

    // The input fills the whole viewport, so a click at (100,100) always lands on it.
    const QString fill =
        QStringLiteral("<body style='margin:0'><input %1 style='display:block;width:100vw;height:100vh'>");
    const QString says = QStringLiteral("127.0.0.1:%1 says").arg(server_.url(QStringLiteral("/")).port());
    QTest::newRow("alert") << "<script>alert('open')</script>" << 0 << says << QStringList();
    QTest::newRow("confirm") << "<script>confirm('open')</script>" << 0 << says << QStringList();
    QTest::newRow("prompt") << "<script>prompt('open')</script>" << 0 << says << QStringList();
    QTest::newRow("sign-in") << "<iframe src='/secret'></iframe>" << 0 << "Sign in" << QStringList();
    // Right button (3) on a full-height paragraph. The menu has no known title, so the test waits
    // for any second top-level window.
    QTest::newRow("context menu") << "<p style='height:100vh'>" << 3 << QString() << QStringList();
    QTest::newRow("file chooser") << fill.arg(QStringLiteral("type=file")) << 1 << "Open file" << QStringList();
    QTest::newRow("colour chooser") << fill.arg(QStringLiteral("type=color")) << 1 << "Choose a colour"
                                    << QStringList();
    QTest::newRow("save dialog of a download")
        << "<script>location.href = '/archive.zip'</script>" << 0 << "Save file" << QStringList();
    // Return accepts the save, and the stalled body then keeps the download running while the
    // program is closed.
    QTest::newRow("download under way") << "<script>location.href = '/stalled.bin'</script>" << 0 << "Save file"
                                        << QStringList{QStringLiteral("Return")};
    QTest::newRow("print to PDF") << "<script>print()</script>" << 0 << "Print to PDF" << QStringList();
}

void ProgramPageRequestsTest::closesWithADialogOpen()
{
    QFETCH(QString, page);
    QFETCH(int, mouseButton);
    QFETCH(QString, dialog);
    QFETCH(QStringList, keys);

    const QString path = QStringLiteral("/open/%1").arg(qHash(QString::fromUtf8(QTest::currentDataTag())));
    // The appended script fetches /drawn/<path> on the first animation frame after load, which
    // tells the test when the page has been painted and can take a click.
    server_.setPage(path, page.toUtf8() + "<script>onload = () => requestAnimationFrame(() => fetch('/drawn"
                              + path.toUtf8() + "'))</script>");
    // Snapshots are taken before the run so the comparison after close shows any file the dialogs
    // or downloads left behind.
    const auto home = contents(place(QStringLiteral("home")));
    const auto work = contents(place(QStringLiteral("work")));
    ProgramRun run;
    QVERIFY(startOn(run, server_.url(path).toString()));
    if (mouseButton) {
        // Clicking is held back until the page has drawn, so the click is not lost on a blank
        // view.
        QVERIFY(server_.waitForRequest(QLatin1String("/drawn") + path));
        QVERIFY(run.clickIntoPage(100, 100, mouseButton));
    }
    // With no title to match, more than one top-level window means something opened over the
    // program's window.
    if (dialog.isEmpty())
        QVERIFY(spinUntil([&] { return run.topLevelWindows().size() > 1; }));
    else
        QVERIFY(!run.waitForWindow(dialog).isEmpty());
    if (!keys.isEmpty()) {
        QVERIFY(run.pressKeys(keys));
        // The Download window appearing after Return shows the download actually began before the
        // close.
        QVERIFY(!run.waitForWindow(QStringLiteral("Download")).isEmpty());
    }
    QCOMPARE(run.closeCleanly(1000), QString());
    // Logged only, to show how long the close took with a dialog open.
    qInfo("close to exit: %lld ms", run.closeToExitMs());
    // Nothing is left of an unfinished download, nor of the dialogs.
    QCOMPARE(describe(contents(place(QStringLiteral("home")))), describe(home));
    QCOMPARE(describe(contents(place(QStringLiteral("work")))), describe(work));
    // tmp must end empty, so no partial download or dialog file may stay there.
    QCOMPARE(describe(contents(place(QStringLiteral("tmp")))), QString());
}

void ProgramPageRequestsTest::windowCloseEndsTheProgram()
{
    // window.close() runs 100 ms after load, so the program may exit soon after its page has been
    // fetched.
    server_.setPage(QStringLiteral("/closing"),
                    "<title>Closing</title><script>onload = () => setTimeout(() => window.close(), 100)</script>");
    ProgramRun run;
    // It may be gone before its window is found.
    run.setEnvironmentVariable(QStringLiteral("HOME"), place(QStringLiteral("home")));
    run.setEnvironmentVariable(QStringLiteral("TMPDIR"), place(QStringLiteral("tmp")));
    // The count from before the start is passed with the path, so the wait is tied to a request
    // from this run.
    const int before = server_.requests().size();
    QVERIFY(run.start({server_.url(QStringLiteral("/closing")).toString()}));
    QVERIFY(server_.waitForRequest(QStringLiteral("/closing"), before));
    // No close is sent; the program must exit cleanly on its own within 20 s.
    QCOMPARE(run.checkCleanExit(20000), QString());
}

void ProgramPageRequestsTest::downloadIsSavedWhereTheUserChose_data()
{
    QTest::addColumn<QString>("address");  // argument 1
    QTest::addColumn<QString>("name");     // the server's
    QTest::addColumn<bool>("save");        // or Cancel

    // /attaching navigates to /report, whose header offers the name report.bin.
    server_.setPage(QStringLiteral("/attaching"), "<script>location.href = '/report'</script>");
    QTest::newRow("argument 1 is a download")
        << server_.url(QStringLiteral("/archive.zip")).toString() << "archive.zip" << true;
    QTest::newRow("the page's attachment")
        << server_.url(QStringLiteral("/attaching")).toString() << "report.bin" << true;
    QTest::newRow("cancelled") << server_.url(QStringLiteral("/archive.zip")).toString() << "archive.zip" << false;
}

void ProgramPageRequestsTest::downloadIsSavedWhereTheUserChose()
{
    QFETCH(QString, address);
    QFETCH(QString, name);
    QFETCH(bool, save);

    // Not const: a successful save adds the saved file to the expected snapshot.
    auto home = contents(place(QStringLiteral("home")));
    const auto work = contents(place(QStringLiteral("work")));
    ProgramRun run;
    QVERIFY(startOn(run, address));
    QVERIFY(!run.waitForWindow(QStringLiteral("Save file")).isEmpty());
    // The dialog starts in the download folder with the server's name: Return takes them.
    QVERIFY(run.pressKeys({save ? QStringLiteral("Return") : QStringLiteral("Escape")}));
    if (save) {
        const QString saved = place(QLatin1String("home/Downloads/") + name);
        QVERIFY(!run.waitForWindow(QStringLiteral("Download")).isEmpty());
        // The file must reach the full size within 20 s before its bytes are read and compared.
        QVERIFY(spinUntil([&] { return QFileInfo(saved).size() == download_.size(); }, 20000));
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), download_);
        // Downloads was already in the snapshot as a folder, so only the new file's entry is
        // added.
        home.insert(QLatin1String("Downloads/") + name,
                    QCryptographicHash::hash(download_, QCryptographicHash::Md5).toHex());
    } else {
        // Escape cancels, so the test waits until only the program's window is left.
        QVERIFY(spinUntil([&] { return run.topLevelWindows() == QStringList{run.dialog()}; }));
    }
    QCOMPARE(run.closeCleanly(), QString());
    QCOMPARE(describe(contents(place(QStringLiteral("home")))), describe(home));
    QCOMPARE(describe(contents(place(QStringLiteral("work")))), describe(work));
    QCOMPARE(describe(contents(place(QStringLiteral("tmp")))), QString());
}

void ProgramPageRequestsTest::offeredNamesAreSavedSafelyInTheDownloadFolder_data()
{
    QTest::addColumn<QString>("offered");      // the page's name for its download
    QTest::addColumn<QString>("downloadDir");  // the desktop's setting; null: none
    QTest::addColumn<QStringList>("present");  // files of the user's before the run, under home
    QTest::addColumn<QString>("saved");        // where one Return puts it, under home

    // Expected results: leading dots are dropped, the override character becomes an underscore,
    // ".." becomes download, a long name is cut while keeping .txt, a taken name gains " (1)", and
    // a download folder equal to home falls back to Downloads.
    const QStringList none;
    QTest::newRow("hidden file the shell runs, no download folder")
        << ".bash_aliases" << QString() << none << "Downloads/bash_aliases";
    QTest::newRow("the shell's own start file")
        << ".bashrc" << QString() << QStringList{QStringLiteral(".bashrc")} << "Downloads/bashrc";
    QTest::newRow("right-to-left override")
        << QString::fromUtf8("evil\u202Etxt.exe") << QString() << none << "Downloads/evil_txt.exe";
    QTest::newRow("parent folder") << ".." << QString() << none << "Downloads/download";
    // A 296-letter stem plus .txt is offered. The expected saved name has 236 letters and the
    // extension.
    QTest::newRow("300 letters") << QString(296, QLatin1Char('n')) + QLatin1String(".txt") << QString() << none
                                 << QLatin1String("Downloads/") + QString(236, QLatin1Char('n'))
                                        + QLatin1String(".txt");
    QTest::newRow("name taken") << "report.bin" << QString() << QStringList{QStringLiteral("Downloads/report.bin")}
                                << "Downloads/report (1).bin";
    QTest::newRow("the desktop's download folder is home") << ".profile"
                                                           << "$HOME/" << none << "Downloads/profile";
    QTest::newRow("the desktop's own download folder") << "report.bin"
                                                       << "$HOME/Saved" << none << "Saved/report.bin";
}

void ProgramPageRequestsTest::offeredNamesAreSavedSafelyInTheDownloadFolder()
{
    QFETCH(QString, offered);
    QFETCH(QString, downloadDir);
    QFETCH(QStringList, present);
    QFETCH(QString, saved);

    QVERIFY(QDir(place(QStringLiteral("home/Downloads"))).removeRecursively());
    // A null downloadDir means no user-dirs.dirs at all. "$HOME/" is not null, so that row writes
    // the file.
    if (!downloadDir.isNull()) {
        QVERIFY(QDir().mkpath(place(QStringLiteral("home/.config"))));
        QFile dirs(place(QStringLiteral("home/.config/user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        // The value is written with $HOME unexpanded, as the desktop's own file holds it.
        dirs.write("XDG_DOWNLOAD_DIR=\"" + downloadDir.toUtf8() + "\"\n");
    }
    // Files that exist before the run, with known content, so a clash must pick another name and
    // leave them unchanged.
    for (const QString &file : present) {
        QVERIFY(QDir().mkpath(QFileInfo(place(QLatin1String("home/") + file)).path()));
        QFile existing(place(QLatin1String("home/") + file));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("the user's own");
    }
    auto home = contents(place(QStringLiteral("home")));
    // Encoding the name as a JSON array turns any character, including quotes or U+202E, into a
    // valid script string literal. For example, .. becomes [".."], and [0] reads it back.
    const QString name = QString::fromUtf8(QJsonDocument(QJsonArray{offered}).toJson(QJsonDocument::Compact));
    const QString path = QStringLiteral("/offer/%1").arg(qHash(QString::fromUtf8(QTest::currentDataTag())));
    // A script click on an anchor with a download attribute makes the page offer its own name for
    // /archive.zip.
    server_.setPage(path, QStringLiteral("<script>const a = document.createElement('a'); a.href = '/archive.zip';"
                                         " a.download = %1[0]; a.click()</script>")
                              .arg(name)
                              .toUtf8());
    ProgramRun run;
    QVERIFY(startOn(run, server_.url(path).toString()));
    QVERIFY(!run.waitForWindow(QStringLiteral("Save file")).isEmpty());
    QVERIFY(run.pressKeys({QStringLiteral("Return")}));
    QVERIFY(!run.waitForWindow(QStringLiteral("Download")).isEmpty());
    // The expected path must reach the full size. A file saved under any other name would never
    // satisfy this wait.
    QVERIFY(
        spinUntil([&] { return QFileInfo(place(QLatin1String("home/") + saved)).size() == download_.size(); }, 20000));
    QCOMPARE(run.closeCleanly(), QString());
    // That file is all that changed in the home folder.
    home.insert(saved.section(QLatin1Char('/'), 0, 0), "folder");
    home.insert(saved, QCryptographicHash::hash(download_, QCryptographicHash::Md5).toHex());
    QCOMPARE(describe(contents(place(QStringLiteral("home")))), describe(home));
    QCOMPARE(describe(contents(place(QStringLiteral("tmp")))), QString());
}

void ProgramPageRequestsTest::silenceHoldsWhileThePageReloads()
{
    // Each load asks twice and prints, then reloads the page.
    server_.setPage(QStringLiteral("/reloading"), "<script>alert('one'); alert('two'); print();"
                                                  "sessionStorage.n = 1 + +(sessionStorage.n || 0);"
                                                  "document.title = 'load ' + sessionStorage.n;"
                                                  "setTimeout(() => location.reload(), 100)</script>");
    ProgramRun run;
    QVERIFY(startOn(run, server_.url(QStringLiteral("/reloading")).toString()));
    const QString says = QStringLiteral("127.0.0.1:%1 says").arg(server_.url(QStringLiteral("/")).port());
    // The first dialog's window id is kept so the second dialog can be told apart from it.
    const QString first = run.waitForWindow(says);
    QVERIFY(!first.isEmpty());
    QVERIFY(run.pressKeys({QStringLiteral("Return")}));
    // The second dialog offers silence, in the box before its OK button.
    QVERIFY(spinUntil([&] {
        const QString second = run.waitForWindow(says, 1000);
        return !second.isEmpty() && second != first;
    }));
    // shift+Tab steps back from OK to the silence box, space ticks it, and Return confirms.
    QVERIFY(run.pressKeys({QStringLiteral("shift+Tab"), QStringLiteral("space"), QStringLiteral("Return")}));
    // Reload after reload, the page shows nothing more: no dialog, no print question.
    int most = 0;
    QVERIFY2(spinUntil(
                 [&] {
                     most = qMax(most, run.topLevelWindows().size());
                     // The title reads "load N" and section 1 is N. An empty or unparsed title
                     // gives 0, so polling goes on until the eighth load.
                     return pageTitle(run).section(QLatin1Char(' '), 1).toInt() >= 8;
                 },
                 30000),
             qPrintable(pageTitle(run)));
    // 1 means no sample ever saw a window besides the program's, neither a dialog nor a print
    // question.
    QCOMPARE(most, 1);
    QCOMPARE(run.closeCleanly(), QString());
}

void ProgramPageRequestsTest::floodsAreAskedOnce_data()
{
    QTest::addColumn<QString>("script");  // the page's, without the user; it counts its calls in the title
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("calls");  // three seconds of them

    // 15 calls at 200 ms each are 3000 ms. Each click uses a new address and name, so no two
    // downloads look alike.
    QTest::newRow("a download every 200 ms")
        << "let n = 0; setInterval(() => { const a = document.createElement('a'); a.href = '/archive.zip?' + n;"
           " a.download = 'file' + n + '.zip'; a.click(); document.title = 'calls ' + ++n }, 200)"
        << "Save file" << 15;
    // 300 calls at 10 ms each are again 3000 ms of print() calls.
    QTest::newRow("print() every 10 ms")
        << "let n = 0; setInterval(() => { print(); document.title = 'calls ' + ++n }, 10)"
        << "Print to PDF" << 300;
}

void ProgramPageRequestsTest::floodsAreAskedOnce()
{
    QFETCH(QString, script);
    QFETCH(QString, question);
    QFETCH(int, calls);

    const QString path = QStringLiteral("/flood/%1").arg(qHash(QString::fromUtf8(QTest::currentDataTag())));
    server_.setPage(path, "<script>" + script.toUtf8() + "</script>");
    const auto home = contents(place(QStringLiteral("home")));
    ProgramRun run;
    QVERIFY(startOn(run, server_.url(path).toString()));
    QVERIFY(!run.waitForWindow(question).isEmpty());
    // Seconds of the flood: one question, over the program's window alone.
    int most = 0;
    QVERIFY(spinUntil(
        [&] {
            most = qMax(most, run.topLevelWindows().size());
            return pageTitle(run).section(QLatin1Char(' '), 1).toInt() >= calls;
        },
        30000));
    QCOMPARE(most, 2);
    // The first question is still open when the flood's count is reached.
    QCOMPARE(run.topLevelWindows().size(), 2);
    // A title still of the form "calls N" shows the page kept running under the open question.
    QVERIFY2(pageTitle(run).startsWith(QLatin1String("calls ")), qPrintable(pageTitle(run)));
    QCOMPARE(run.closeCleanly(), QString());
    // The downloads dropped left nothing behind.
    QCOMPARE(describe(contents(place(QStringLiteral("home")))), describe(home));
    QCOMPARE(describe(contents(place(QStringLiteral("tmp")))), QString());
}

void ProgramPageRequestsTest::longDialogsFitTheScreen_data()
{
    QTest::addColumn<QString>("call");

    // 5000 lines of text and a suggestion of 1 << 20 = 1048576 characters.
    QTest::newRow("alert of 5000 lines") << "alert('line\\n'.repeat(5000))";
    QTest::newRow("prompt with a megabyte to suggest") << "prompt('?', 'y'.repeat(1 << 20))";
}

void ProgramPageRequestsTest::longDialogsFitTheScreen()
{
    QFETCH(QString, call);

    const QString path = QStringLiteral("/long/%1").arg(qHash(QString::fromUtf8(QTest::currentDataTag())));
    // typeof keeps the title short whatever the call returns. Only the "got " prefix is checked
    // later.
    server_.setPage(path, "<title>Asking</title><script>onload = () => document.title = 'got ' + typeof "
                              + call.toUtf8() + "</script>");
    ProgramRun run;
    QVERIFY(startOn(run, server_.url(path).toString()));
    const QString says = QStringLiteral("127.0.0.1:%1 says").arg(server_.url(QStringLiteral("/")).port());
    const QString dialog = run.waitForWindow(says);
    QVERIFY(!dialog.isEmpty());
    // The whole window on the 1600x1200 screen, buttons included.
    QProcess info;
    // xwininfo reports the window's absolute position and size on the X screen.
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), dialog});
    QVERIFY(info.waitForFinished(10000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    // Reads the number after "Name:" and allows a minus sign, so a window placed off-screen gives
    // a negative position. A missing field gives 0.
    const auto value = [&text](const QString &name) {
        return QRegularExpression(name + QLatin1String(":\\s+(-?\\d+)")).match(text).captured(1).toInt();
    };
    const QRect window(value(QStringLiteral("Absolute upper-left X")), value(QStringLiteral("Absolute upper-left Y")),
                       value(QStringLiteral("Width")), value(QStringLiteral("Height")));
    // The window's whole rectangle must lie inside the 1600x1200 screen, so its buttons can be
    // reached.
    QVERIFY2(QRect(0, 0, 1600, 1200).contains(window), qPrintable(text));
    // Less than 1000 pixels tall, so the dialog does not grow with its 5000 lines or its megabyte
    // of text.
    QVERIFY2(window.height() < 1000, qPrintable(text));
    QVERIFY(run.pressKeys({QStringLiteral("Return")}));
    QVERIFY2(spinUntil([&] { return pageTitle(run).startsWith(QLatin1String("got ")); }, 20000),
             qPrintable(pageTitle(run)));
    // Return closed the dialog, and no other window remains.
    QCOMPARE(run.topLevelWindows(), QStringList{run.dialog()});
    QCOMPARE(run.closeCleanly(), QString());
}

void ProgramPageRequestsTest::capturePermissionsAreDenied()
{
    // With devices to offer, the engine asks the program, which says no at once.
    server_.setPage(QStringLiteral("/capture"),
                    "<title>Capturing</title><script>"
                    "const ask = c => navigator.mediaDevices.getUserMedia(c).then(() => 'granted', e => e.name);"
                    "Promise.all([ask({video: true}), ask({audio: true}), ask({video: true, audio: true})])"
                    ".then(got => document.title = got.join())</script>");
    ProgramRun run;
    QVERIFY(startOn(run, server_.url(QStringLiteral("/capture")).toString(),
                    {QStringLiteral("--use-fake-device-for-media-stream")}));
    // Each of the three requests must be refused, in order, and joined with commas by the page.
    QVERIFY2(waitForTitle(run, QStringLiteral("NotAllowedError,NotAllowedError,NotAllowedError")),
             qPrintable(pageTitle(run)));
    // The refusals came without any window being shown to the user.
    QCOMPARE(run.topLevelWindows(), QStringList{run.dialog()});
    QCOMPARE(run.closeCleanly(), QString());
}

void ProgramPageRequestsTest::closesWithTheToolkitsQuestionOpen()
{
    // Saving over a file the user has: the toolkit's file dialog asks first.
    QFile existing(place(QStringLiteral("home/Downloads/archive.zip")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("the user's own");
    // Closed so the content is on disk before the snapshot is taken.
    existing.close();
    const auto home = contents(place(QStringLiteral("home")));
    ProgramRun run;
    QVERIFY(startOn(run, server_.url(QStringLiteral("/archive.zip")).toString()));
    // The dialog proposes a free name; the user types the taken one over it.
    QVERIFY(!run.waitForWindow(QStringLiteral("Save file")).isEmpty());
    // ctrl+a selects the proposed free name so that typing replaces it with the taken one.
    QVERIFY(run.pressKeys({QStringLiteral("ctrl+a")}));
    QVERIFY(run.typeText(QStringLiteral("archive.zip")));
    QVERIFY(run.pressKeys({QStringLiteral("Return")}));
    // Three windows: the program's, the save dialog, and the question about replacing the file.
    QVERIFY(spinUntil([&] { return run.topLevelWindows().size() == 3; }));
    QCOMPARE(run.closeCleanly(1000), QString());
    qInfo("close to exit: %lld ms", run.closeToExitMs());
    // The user's archive.zip must keep its original digest after the close with the question open.
    QCOMPARE(describe(contents(place(QStringLiteral("home")))), describe(home));
    QCOMPARE(describe(contents(place(QStringLiteral("tmp")))), QString());
}

void ProgramPageRequestsTest::focusComesBackToThePage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("mouseButton");   // a click into the page opens it; 0: the page opens it
    QTest::addColumn<QString>("dialog");    // the title of the window that shows; empty: any
    QTest::addColumn<QStringList>("keys");  // that close it

    const QString fill =
        QStringLiteral("<body style='margin:0'><input %1 style='display:block;width:100vw;height:100vh'>");
    const QString says = QStringLiteral("127.0.0.1:%1 says").arg(server_.url(QStringLiteral("/")).port());
    QTest::newRow("alert") << "<script>onload = () => alert('open')</script>" << 0 << says
                           << QStringList{QStringLiteral("Return")};
    QTest::newRow("confirm") << "<script>onload = () => confirm('open')</script>" << 0 << says
                             << QStringList{QStringLiteral("Escape")};
    QTest::newRow("sign-in") << "<iframe src='/secret'></iframe>" << 0 << "Sign in"
                             << QStringList{QStringLiteral("Escape")};
    // A text input here, so the context menu is the one for editable text.
    QTest::newRow("context menu") << fill.arg(QStringLiteral("type=text")) << 3 << QString()
                                  << QStringList{QStringLiteral("Escape")};
    QTest::newRow("file chooser") << fill.arg(QStringLiteral("type=file")) << 1 << "Open file"
                                  << QStringList{QStringLiteral("Escape")};
    QTest::newRow("colour chooser") << fill.arg(QStringLiteral("type=color")) << 1 << "Choose a colour"
                                    << QStringList{QStringLiteral("Escape")};
}

void ProgramPageRequestsTest::focusComesBackToThePage()
{
    QFETCH(QString, page);
    QFETCH(int, mouseButton);
    QFETCH(QString, dialog);
    QFETCH(QStringList, keys);

    // The page writes down every key it hears.
    const QString path = QStringLiteral("/focus/%1").arg(qHash(QString::fromUtf8(QTest::currentDataTag())));
    // Capture-phase listener on the window: the title keeps each key the page hears. The page body
    // sits between it and the drawn-fetch script.
    server_.setPage(path, "<title>keys:</title><script>addEventListener('keydown', e => document.title += e.key, "
                          "true)</script>"
                              + page.toUtf8() + "<script>requestAnimationFrame(() => fetch('/drawn" + path.toUtf8()
                              + "'))</script>");
    ProgramRun run;
    // The request count before the start lets the wait for /drawn look only at this run's
    // requests.
    const int before = server_.requests().size();
    QVERIFY(startOn(run, server_.url(path).toString()));
    if (mouseButton) {
        QVERIFY(server_.waitForRequest(QLatin1String("/drawn") + path, before));
        QVERIFY(run.clickIntoPage(100, 100, mouseButton));
    }
    if (dialog.isEmpty())
        QVERIFY(spinUntil([&] { return run.topLevelWindows().size() > 1; }));
    else
        QVERIFY(!run.waitForWindow(dialog).isEmpty());
    QVERIFY(run.pressKeys(keys));
    // The closing keys must have removed every window besides the program's before typing.
    QVERIFY(spinUntil([&] { return run.topLevelWindows() == QStringList{run.dialog()}; }));
    // Typed as a user does, into whatever has the keyboard now.
    QVERIFY(run.typeText(QStringLiteral("abc")));
    // Exactly "keys:abc" shows the keyboard is back in the page and that the key which closed the
    // dialog never reached it.
    QVERIFY2(waitForTitle(run, QStringLiteral("keys:abc")), qPrintable(pageTitle(run)));
    QCOMPARE(run.topLevelWindows(), QStringList{run.dialog()});
    QCOMPARE(run.closeCleanly(), QString());
}

void ProgramPageRequestsTest::fullScreenEndsWithThePageBack_data()
{
    QTest::addColumn<QString>("ending");

    // Rows x, n and a are keys the page handles. kill and close are handled by the test itself.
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
    server_.setPage(QStringLiteral("/video"),
                    "<body style='margin:0'><div style='width:100vw;height:100vh;background:blue'"
                    " onclick='this.requestFullscreen()'></div><script>"
                    "const show = () => document.title = (document.fullscreenElement ? 'full ' : 'normal ')"
                    " + innerWidth + 'x' + innerHeight;"
                    "onkeydown = e => ({x: () => document.exitFullscreen(), n: () => location.href = "
                    "'/video', a: () => alert('over')}[e.key] || (() => {}))();"
                    "onresize = show; onload = () => requestAnimationFrame(show)</script>");
    ProgramRun run;
    QVERIFY(startOn(run, server_.url(QStringLiteral("/video")).toString()));
    // The first resize or frame sets "normal WxH", the page's size inside the program's window.
    QVERIFY(spinUntil([&] { return pageTitle(run).startsWith(QLatin1String("normal ")); }, 20000));
    // The title, window tree and picture of the page before full screen, for comparison once it
    // ends.
    const QString normal = pageTitle(run);
    const QString before = run.windowTree(run.dialog());
    const QImage shown = run.browserImage();
    // The blue div fills the whole view, so every pixel matches.
    QCOMPARE(shareOf(shown, blue), 1.0);

    // On a loaded machine the first click into a page just shown was seen lost, once.
    QVERIFY(spinUntil(
        [&] { return run.clickIntoPage(100, 100) && waitForTitle(run, QStringLiteral("full 1600x1200"), 5000); },
        30000));
    // The page alone covers the screen, under a notice at the top that says how to leave.
    QCOMPARE(run.topLevelWindows().size(), 2);
    QImage screen;
    // More than 95% blue allows for the notice drawn over part of the screen.
    QVERIFY(spinUntil([&] { return shareOf(screen = run.screenImage(), blue) > 0.95; }));
    // The band of 800 by 100 pixels at the top middle, from x 400 to 1200, is where the notice is
    // looked for.
    const QRect top(400, 0, 800, 100);
    QVERIFY(shareOf(screen.copy(top), blue) < 0.9);
    // Below y 200 the screen must be entirely the page's blue.
    QCOMPARE(shareOf(screen.copy(0, 200, 1600, 1000), blue), 1.0);

    if (ending == QLatin1String("close")) {
        // Closing while in full screen must still be clean. Nothing is checked after it.
        QCOMPARE(run.closeCleanly(1000), QString());
        return;
    }
    if (ending == QLatin1String("Esc")) {
        // The notice goes by itself.
        QVERIFY(spinUntil([&] { return shareOf(run.screenImage().copy(top), blue) == 1.0; }, 10000));
        QVERIFY(run.pressKeys({QStringLiteral("Escape")}));
    } else if (ending == QLatin1String("kill")) {
        // Every renderer process is killed with SIGKILL, and each kill call must succeed.
        for (const qint64 renderer : run.renderers())
            QCOMPARE(::kill(static_cast<pid_t>(renderer), SIGKILL), 0);
    } else {
        // x, n or a is typed into the page, whose onkeydown maps it to exitFullscreen, navigation
        // or alert.
        QVERIFY(run.typeText(ending));
    }
    if (ending == QLatin1String("a")) {
        // The alert must show after full screen ends and is accepted, so the page can finish.
        QVERIFY(!run.waitForWindow(QStringLiteral("127.0.0.1:%1 says").arg(server_.url(QStringLiteral("/")).port()))
                     .isEmpty());
        QVERIFY(run.pressKeys({QStringLiteral("Return")}));
    }
    // The same "normal WxH" as before, so the page is back at its earlier size.
    QVERIFY2(waitForTitle(run, normal), qPrintable(pageTitle(run)));
    QCOMPARE(run.topLevelWindows(), QStringList{run.dialog()});
    // An unchanged window tree shows the page's view went back to its earlier place in the
    // program's window.
    QCOMPARE(run.windowTree(run.dialog()), before);
    // Drawn again in the dialog, at the dialog's size.
    QImage back;
    // Polls until the page is drawn entirely blue again.
    QVERIFY(spinUntil([&] { return shareOf(back = run.browserImage(), blue) == 1.0; }));
    // The picture must have the same size it had before full screen.
    QCOMPARE(back.size(), shown.size());
    // An empty string is the expected result, as with closeCleanly.
    QCOMPARE(run.useCopyButton(), QString());
    QCOMPARE(run.closeCleanly(), QString());
}

// The .moc include after it supplies the Q_OBJECT code for this class, which is declared in the
// .cpp file.
TEST_MAIN(ProgramPageRequestsTest)
#include "tst_program_page_requests.moc"
