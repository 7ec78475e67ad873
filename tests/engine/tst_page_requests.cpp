// What a page asks of its host, answered by the engine when the client installs
// no handler of its own: the dialogs and menus are the program's widgets over
// its window, and the page receives what the user chose.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>
#include <QtTest>

#include "cef_app.h"
#include "findnamed.h"
#include "page/browser_impl.h"
#include "pageactions.h"
#include "platform.h"
#include "recordingclient.h"
#include "spin.h"
#include "startengine.h"
#include "testmain.h"
#include "testserver.h"

namespace {

// Every browser opens at this rect inside the 800x600 host; QRect(0, 0, 799, 599) is 799 wide and
// 599 high, which the pages report as innerWidth x innerHeight, as in the title normal 799x599 of
// fullScreen.
constexpr QRect kBrowserRect(0, 0, 799, 599);

// The shown top-level widget of that class that matches; null when there is none.
template <class T>
T *shown(const std::function<bool(T *)> &matches = nullptr)
{
    // Goes through the top-level widgets in the order Qt lists them and returns the first visible
    // one of class T that the predicate accepts; with no predicate, shown<QWidget>() is any
    // visible top-level widget at all, the host included.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        T *candidate = qobject_cast<T *>(widget);
        if (candidate && candidate->isVisible() && (!matches || matches(candidate)))
            return candidate;
    }
    return nullptr;
}

// Collects the buttons of the box named answerButtons with the & mnemonic markers removed, so a
// button labelled &OK compares as OK; a dialog without that box gives an empty list.
QStringList buttonTexts(const QDialog *dialog)
{
    QStringList texts;
    if (auto *box = findNamed<QDialogButtonBox>(dialog, "answerButtons")) {
        for (const QAbstractButton *button : box->buttons())
            texts << button->text().remove(QLatin1Char('&'));
    }
    return texts;
}

// A question's text, from the page or about it; null when there is none.
QString messageOf(const QDialog *dialog)
{
    const auto *label = findNamed<QLabel>(dialog, "messageLabel");
    return label ? label->text() : QString();
}

// Every text the widget shows in a label, one a line.
QString labelTexts(const QWidget *widget)
{
    // Labels are found at any depth; the newlines that join them count toward the length limits
    // the tests put on the result.
    QStringList texts;
    for (const QLabel *label : widget->findChildren<QLabel *>())
        texts << label->text();
    return texts.join(QLatin1Char('\n'));
}

// A key pressed as a user presses it, through the X server.
void pressKey(const QString &key)
{
    // xdotool sends the key to whichever window has the focus, unlike QTest::keyClick, which hands
    // an event to one widget; callers therefore first wait until the right window is focused. A
    // nonzero exit code fails the comparison.
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), key}), 0);
}

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    // Lists files only, hidden and system ones included, in all subfolders; folders themselves are
    // not listed, so a tree of empty folders counts as empty.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// The download folder of the tests' user, who has no desktop setting for it.
QString downloadFolder()
{
    // QDir::home() follows HOME, which initTestCase points at scratch_/home, so this gives
    // scratch_/home/Downloads.
    return QDir::home().filePath(QStringLiteral("Downloads"));
}

// Waits while the page goes on, and tells whether the condition held at any moment meanwhile.
bool heldMeanwhile(const std::function<bool()> &pageDone, const std::function<bool()> &condition)
{
    // The condition is sampled on every round until pageDone() holds; once it is true, held stays
    // true and the || no longer calls condition(). Each round checks the condition before
    // pageDone, so a state seen in the round in which the page finishes still counts.
    bool held = false;
    spinUntil([&] {
        held = held || condition();
        return pageDone();
    });
    return held;
}

int shownSaveDialogs()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        // A bool added to an int counts as 0 or 1, so the result is the number of visible file
        // dialogs in save mode; open-mode choosers are not counted.
        count += dialog && dialog->isVisible() && dialog->acceptMode() == QFileDialog::AcceptSave;
    }
    return count;
}

QByteArray pngPicture()
{
    // A 10x10 red PNG served as /pixel.png; the context menu's Copy image row checks for a
    // clipboard image of exactly that size.
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

// Each case gets a fresh RecordingClient and host window from init(); cleanup() closes every
// browser and waits until no top-level widget is shown, so nothing one case opened is still on
// screen when the next one begins.
class PageRequestsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void scriptDialogs_data();
    void scriptDialogs();
    void pageShowingDialogsInALoopCanBeSilenced();
    void pageTakesNoInputWhileItsDialogIsOpen();
    void contextMenu_data();
    void contextMenu();
    void fileChooser_data();
    void fileChooser();
    void colourChooser();
    void signIn_data();
    void signIn();
    void permissionsAreDeniedAtOnce_data();
    void permissionsAreDeniedAtOnce();
    void fullScreen_data();
    void fullScreen();
    void windowClose_data();
    void windowClose();
    void downloads_data();
    void downloads();
    void printsToChosenPdf();
    void downloadNamesAreMadeSafe_data();
    void downloadNamesAreMadeSafe();
    void downloadsThePageStartsAloneAreAskedOnce();
    void printingInALoopAsksOnceAtATime();
    void silenceCoversPrintingAndHoldsOnTheSite();
    void dialogsFitTheScreen_data();
    void dialogsFitTheScreen();
    void dialogsOfEmbeddedPagesSaySo_data();
    void dialogsOfEmbeddedPagesSaySo();
    void dialogsGoWithTheBrowser_data();
    void dialogsGoWithTheBrowser();

private:
    // Opens a server path in a new browser inside host_'s native window at kBrowserRect; callers
    // QVERIFY the result.
    CefRefPtr<CefBrowser> open(const QString &path);
    // Looks for the title anywhere among the titles recorded since init(), not only the latest,
    // with 10 seconds as the default limit.
    bool waitForTitle(const QString &title, int timeoutMs = 10000)
    {
        return spinUntil([&] { return client_->titles.contains(title); }, timeoutMs);
    }
    // value() with index -1 gives an empty string, so this is empty until the page has set a
    // title.
    QString lastTitle() const { return client_->titles.value(client_->titles.size() - 1); }

    TestServer server_;
    // Holds the test user's home, the files offered to file choosers, the downloads target folder
    // and the printed PDF.
    QTemporaryDir scratch_;
    // Becomes the engine's TMPDIR; download cases require it to be empty once a download ends.
    QTemporaryDir engineTemp_;
    // The 300000-byte body of every download route, kept to compare against what gets saved.
    QByteArray download_;
    CefRefPtr<RecordingClient> client_;
    QWidget *host_ = nullptr;
};

void PageRequestsTest::initTestCase()
{
    QVERIFY(scratch_.isValid());
    QVERIFY(engineTemp_.isValid());
    // The user's home, where the download folder is made.
    QVERIFY(QDir().mkpath(scratch_.filePath(QStringLiteral("home"))));
    // HOME, XDG_CONFIG_HOME and TMPDIR are all changed before startEngine(), so the engine started
    // there sees them.
    qputenv("HOME", QFile::encodeName(scratch_.filePath(QStringLiteral("home"))));
    qunsetenv("XDG_CONFIG_HOME");
    // The host window stands for a program's; closing it must not end the test.
    QApplication::setQuitOnLastWindowClosed(false);
    // What the engine keeps while a download runs goes here, where the test can look.
    qputenv("TMPDIR", QFile::encodeName(engineTemp_.path()));
    QVERIFY(startEngine());
    QVERIFY(server_.start());

    server_.setPage(QStringLiteral("/pixel.png"), pngPicture(), 200, "image/png");
    server_.setPage(QStringLiteral("/target"), "<title>Target</title>");
    server_.setPage(QStringLiteral("/signed"), "<title>Signed</title>");
    // /signed asks for sign-in (realm Closing, credentials user:closing) and sends the Refused
    // page otherwise; dialogsGoWithTheBrowser frames it to get a sign-in dialog.
    server_.setSignIn(QStringLiteral("/signed"), "Closing", "user:closing", "<title>Refused</title>");

    // Each byte is i * 7 mod 251, e.g. 0, 7, 14, and for i = 36, 252 mod 251 = 1, so the body
    // varies and a shifted or truncated copy does not compare equal to download_.
    for (int i = 0; i < 300000; ++i)
        download_ += char(i * 7 % 251);
    server_.setPage(QStringLiteral("/file.bin"), download_, 200, "application/octet-stream");
    // The type text carries a second header line, Content-Disposition attachment with filename
    // report.pdf, which is the name the downloads attachment row expects the save dialog to
    // suggest.
    server_.setPage(QStringLiteral("/report"), download_, 200,
                    "application/octet-stream\r\nContent-Disposition: attachment; filename=\"report.pdf\"");
    server_.setPage(QStringLiteral("/archive.zip"), download_, 200, "application/zip");
    // Both routes send the first 1000 bytes while announcing 300000; the downloads rows expect
    // stalled.bin to show 1000 of 300000 until it is cancelled, and truncated.bin to end in a
    // failure.
    server_.setStalled(QStringLiteral("/stalled.bin"), download_.left(1000), download_.size(),
                       "application/octet-stream");
    server_.setTruncated(QStringLiteral("/truncated.bin"), download_.left(1000), download_.size(),
                         "application/octet-stream");
}

void PageRequestsTest::init()
{
    // A new client per case, so titles, events and closed start empty; the host is 800x600, one
    // pixel larger each way than kBrowserRect.
    client_ = new RecordingClient;
    host_ = hostWindow(QSize(800, 600));
    QVERIFY(host_);
}

void PageRequestsTest::cleanup()
{
    // Browsers are closed while host_ still exists, since their views live in its native window;
    // only after that is the host deleted. The last check fails the case if any dialog, menu or
    // chooser the engine showed is still visible.
    QVERIFY(client_->closeAll());
    client_->forgetBrowsers();
    client_ = nullptr;
    delete host_;
    // Nothing the engine showed outlives its page.
    QVERIFY(spinUntil([] { return !shown<QWidget>(); }));
}

void PageRequestsTest::cleanupTestCase()
{
    // The engine started once in initTestCase is shut down once, after the last case.
    CefShutdown();
}

CefRefPtr<CefBrowser> PageRequestsTest::open(const QString &path)
{
    return client_->openIn(host_->winId(), server_.url(path).toString(), kBrowserRect);
}

void PageRequestsTest::scriptDialogs_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("field");  // the prompt's text field; null: none
    QTest::addColumn<QString>("typed");  // typed into it before OK
    QTest::addColumn<bool>("ok");
    // received is what JSON.stringify gives for the call's result: undefined for alert, true or
    // false for confirm, and a quoted string or null for prompt.
    QTest::addColumn<QString>("received");

    const QStringList okOnly{QStringLiteral("OK")};
    const QStringList okCancel{QStringLiteral("OK"), QStringLiteral("Cancel")};
    QTest::newRow("alert") << "alert(text)" << okOnly << QString() << QString() << true << "undefined";
    QTest::newRow("alert, closed") << "alert(text)" << okOnly << QString() << QString() << false << "undefined";
    QTest::newRow("confirm, OK") << "confirm(text)" << okCancel << QString() << QString() << true << "true";
    QTest::newRow("confirm, Cancel") << "confirm(text)" << okCancel << QString() << QString() << false << "false";
    // The default sug is the field's text and is returned unchanged when nothing is typed.
    QTest::newRow("prompt, default") << "prompt(text, 'sug')" << okCancel << "sug" << QString() << true << "\"sug\"";
    QTest::newRow("prompt, typed") << "prompt(text, 'sug')" << okCancel << "sug"
                                   << "ä typed" << true << "\"ä typed\"";
    // An empty, non-null field: prompt without a default still shows an empty field. The typed
    // lost is dropped because the dialog is closed, which gives null.
    QTest::newRow("prompt, Cancel") << "prompt(text)" << okCancel << ""
                                    << "lost" << false << "null";
}

void PageRequestsTest::scriptDialogs()
{
    QFETCH(QString, call);
    QFETCH(QStringList, buttons);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QFETCH(QString, received);

    // The path comes from the row's data tag, so each row's page has an address of its own.
    const QString path = QStringLiteral("/dialog/%1").arg(qHash(QString::fromUtf8(QTest::currentDataTag())));
    // In the script, the text holds a real line break and literal <b> tags; the answer is set in
    // onload once the dialog returns.
    server_.setPage(path, QStringLiteral("<title>Asking</title><script>const text = 'Line <b>one</b>\\nline two';"
                                         "onload = () => document.title = 'answer:' + JSON.stringify(%1)</script>")
                              .arg(call)
                              .toUtf8());
    QVERIFY(open(path));
    QDialog *dialog = waitForNamed<QDialog>("scriptDialog");
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), host_);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("127.0.0.1:%1 says").arg(server_.url(QStringLiteral("/")).port()));
    // The page's text as it is, never read as markup.
    QCOMPARE(messageOf(dialog), QStringLiteral("Line <b>one</b>\nline two"));
    QCOMPARE(buttonTexts(dialog), buttons);
    QVERIFY2(!dialog->findChild<QCheckBox *>(), "the first dialog offers no silence");
    if (field.isNull()) {
        QVERIFY(!dialog->findChild<QLineEdit *>());
    } else {
        auto *edit = findNamed<QLineEdit>(dialog, "promptField");
        QVERIFY(edit);
        QCOMPARE(edit->text(), field);
        if (!typed.isEmpty())
            edit->setText(typed);
    }
    // The open dialog holds the page's script, so no answer: title can have arrived yet.
    QVERIFY(client_->titles.isEmpty() || lastTitle() == QLatin1String("Asking"));
    // Return accepts with OK; closing the window answers as Cancel, which still gives undefined
    // for alert.
    if (ok)
        QTest::keyClick(dialog, Qt::Key_Return);
    else
        dialog->close();
    QVERIFY2(waitForTitle(QLatin1String("answer:") + received), qPrintable(client_->titles.join(QLatin1Char(' '))));
}

void PageRequestsTest::pageShowingDialogsInALoopCanBeSilenced()
{
    // Of the 50 alerts, only the first two are answered by hand; with silence checked on the
    // second, n still ends at 50, and confirm and prompt give false and null, making the title
    // after:50:false:null.
    server_.setPage(QStringLiteral("/loop"),
                    "<script>let n = 0; while (n < 50) alert('number ' + n++);"
                    "document.title = 'after:' + n + ':' + confirm('more?') + ':' + prompt('more?')</script>");
    QVERIFY(open(QStringLiteral("/loop")));
    QDialog *first = waitForNamed<QDialog>("scriptDialog");
    QVERIFY(first);
    QVERIFY(!first->findChild<QCheckBox *>());
    QTest::keyClick(first, Qt::Key_Return);

    QDialog *second = waitForNamed<QDialog>("scriptDialog");
    QVERIFY(second);
    // The first alert said number 0; the silence checkbox appears from the page's second dialog
    // on.
    QCOMPARE(messageOf(second), QStringLiteral("number 1"));
    auto *silence = findNamed<QCheckBox>(second, "silencePageBox");
    QVERIFY(silence);
    QCOMPARE(silence->text(), QStringLiteral("Don't let this page show more dialogs"));
    silence->setChecked(true);
    QTest::keyClick(second, Qt::Key_Return);
    // The rest return at once, as Cancel would.
    QVERIFY2(waitForTitle(QStringLiteral("after:50:false:null")), qPrintable(client_->titles.join(QLatin1Char(' '))));
    QVERIFY(!shown<QDialog>());
}

void PageRequestsTest::pageTakesNoInputWhileItsDialogIsOpen()
{
    // The chooser leaves the page running; the right strip notes the mouse buttons pressed on it.
    server_.setPage(QStringLiteral("/counting"),
                    "<body style='margin:0'><input type=file style='width:50vw;height:100vh'>"
                    "<div style='position:fixed;right:0;top:0;width:50px;height:100vh'"
                    " onmousedown=\"pressed.push(event.button); document.title = 'buttons:' + pressed\"></div>"
                    "<script>const pressed = []; onload = () => document.title = 'ready'</script>");
    // The file input covers the left half of the 799-wide view, so the click at 100,100 opens the
    // chooser; the strip covers the last 50 pixels, where 780,10 lies.
    CefRefPtr<CefBrowser> browser = open(QStringLiteral("/counting"));
    QVERIFY(browser);
    QVERIFY(waitForTitle(QStringLiteral("ready")));
    clickAt(browser, QPoint(100, 100));
    auto *chooser = waitForNamed<QFileDialog>("fileChooser");
    QVERIFY(chooser);
    // The middle button while the chooser is open, the left one once it is answered:
    // only the left one may reach the page. All through the X server, in order.
    QVERIFY(spinUntil([chooser] { return QGuiApplication::focusWindow() == chooser->windowHandle(); }));
    // clickAt's button 2 is the middle one. The page records DOM button numbers, 0 for left and 1
    // for middle, so a middle click that got through would give buttons:1,0 instead of buttons:0.
    clickAt(browser, QPoint(780, 10), 2);
    pressKey(QStringLiteral("Escape"));
    QVERIFY(spinUntil([] { return !shown<QFileDialog>(); }));
    clickAt(browser, QPoint(780, 10));
    QVERIFY2(waitForTitle(QStringLiteral("buttons:0")), qPrintable(client_->titles.join(QLatin1Char(' '))));
}

void PageRequestsTest::contextMenu_data()
{
    // Points are in view coordinates: the link fills 0..100 by 0..50, the image 0..100 by 100..150
    // and the textarea 0..100 by 200..250, the paragraph starts at 0,300, and 600,500 is empty
    // page.
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("prepare");      // script run before the click
    QTest::addColumn<QStringList>("actions");  // shown, "-" marks a disabled one
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("clipboard");  // the text it copies; "image" for a picture
    QTest::addColumn<QString>("title");      // what the page shows afterwards

    // Reload loads the page again in the same session, so sessionStorage.loads counts 2 and the
    // title is loaded:2; with no history, Back and Forward are disabled.
    QTest::newRow("page") << QPoint(600, 500) << QString()
                          << QStringList{QStringLiteral("-Back"), QStringLiteral("-Forward"), QStringLiteral("Reload")}
                          << "Reload" << QString() << "loaded:2";
    // pushState adds a history entry, which enables Back; choosing Back fires popstate.
    QTest::newRow("page after a navigation")
        << QPoint(600, 500) << "history.pushState({}, '', '?next')"
        << QStringList{QStringLiteral("Back"), QStringLiteral("-Forward"), QStringLiteral("Reload")} << "Back"
        << QString() << "popped";
    QTest::newRow("link") << QPoint(50, 25) << QString() << QStringList{QStringLiteral("Copy link address")}
                          << "Copy link address" << server_.url(QStringLiteral("/target")).toString() << QString();
    QTest::newRow("image") << QPoint(50, 125) << QString() << QStringList{QStringLiteral("Copy image")} << "Copy image"
                           << "image" << QString();
    // setSelectionRange(9, 9) puts the caret after the nine letters of some text with nothing
    // selected, so Cut and Copy are disabled and Paste appends the clipboard's , pasted.
    QTest::newRow("text field") << QPoint(90, 242) << "field.focus(); field.setSelectionRange(9, 9)"
                                << QStringList{QStringLiteral("-Cut"), QStringLiteral("-Copy"), QStringLiteral("Paste"),
                                               QStringLiteral("Select all")}
                                << "Paste" << QString() << "typed:some text, pasted";
    // select() selects the whole text, so Cut puts some text on the clipboard and leaves the field
    // empty, giving the title typed:.
    QTest::newRow("selected text field") << QPoint(20, 210) << "field.select()"
                                         << QStringList{QStringLiteral("Cut"), QStringLiteral("Copy"),
                                                        QStringLiteral("Paste"), QStringLiteral("Select all")}
                                         << "Cut"
                                         << "some text"
                                         << "typed:";
    QTest::newRow("selection") << QPoint(20, 310) << "getSelection().selectAllChildren(words)"
                               << QStringList{QStringLiteral("Copy")} << "Copy"
                               << "selected words" << QString();
}

void PageRequestsTest::contextMenu()
{
    QFETCH(QPoint, at);
    QFETCH(QString, prepare);
    QFETCH(QStringList, actions);
    QFETCH(QString, chosen);
    QFETCH(QString, clipboard);
    QFETCH(QString, title);

    server_.setPage(QStringLiteral("/menu"),
                    "<body style='margin:0'>"
                    "<a href='/target' style='position:absolute;left:0;top:0;width:100px;height:50px'>link</a>"
                    "<img src='/pixel.png' style='position:absolute;left:0;top:100px;width:100px;height:50px'>"
                    "<textarea id=field style='position:absolute;left:0;top:200px;width:100px;height:50px'"
                    " oninput=\"document.title = 'typed:' + value\">some text</textarea>"
                    "<p id=words style='position:absolute;left:0;top:300px;margin:0'>selected words</p>"
                    "<script>sessionStorage.loads = 1 + +(sessionStorage.loads || 0);"
                    "onpopstate = () => document.title = 'popped';"
                    "onload = () => document.title = 'loaded:' + sessionStorage.loads</script>");
    // The clipboard text for the Paste row; rows that expect a clipboard value clear it again
    // before choosing.
    QGuiApplication::clipboard()->setText(QStringLiteral(", pasted"));
    CefRefPtr<CefBrowser> browser = open(QStringLiteral("/menu"));
    QVERIFY(browser);
    // sessionStorage.loads is 1 on the first load in the new browser.
    QVERIFY(waitForTitle(QStringLiteral("loaded:1")));
    if (!prepare.isEmpty()) {
        // The added title tells when the preparing script has run.
        runScript(browser, prepare + QStringLiteral("; document.title = 'prepared'"));
        QVERIFY(waitForTitle(QStringLiteral("prepared")));
    }
    // Button 3 is the right button.
    clickAt(browser, at, 3);
    auto *menu = waitForNamed<QMenu>("contextMenu");
    QVERIFY(menu);
    QCOMPARE(menu->parentWidget(), host_);
    // The menu's top-left corner must lie within 2 pixels, counting x plus y, of the clicked point
    // in global coordinates.
    const QPoint clicked = engine::BrowserImpl::from(browser)->view()->mapToGlobal(at);
    QVERIFY2((menu->pos() - clicked).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(menu->x()).arg(menu->y())));
    QStringList shownActions;
    QAction *chosenAction = nullptr;
    // Separators and hidden actions are left out; a disabled action is listed with a leading -.
    for (QAction *action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        shownActions << (action->isEnabled() ? QString() : QStringLiteral("-")) + action->text();
        if (action->text() == chosen)
            chosenAction = action;
    }
    QCOMPARE(shownActions, actions);
    QVERIFY(chosenAction);

    // Clearing first keeps an old clipboard value from passing the wait below; rows without an
    // expected clipboard keep , pasted for Paste.
    if (!clipboard.isEmpty())
        QGuiApplication::clipboard()->clear();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosenAction).center());
    if (clipboard == QLatin1String("image")) {
        QVERIFY(spinUntil([] { return QGuiApplication::clipboard()->image().size() == QSize(10, 10); }));
    } else if (!clipboard.isEmpty()) {
        QVERIFY(spinUntil([&] { return QGuiApplication::clipboard()->text() == clipboard; }));
    }
    if (!title.isEmpty())
        QVERIFY2(waitForTitle(title), qPrintable(client_->titles.join(QLatin1Char(' '))));
    // The menu is gone once used.
    QVERIFY(spinUntil([] { return !shown<QMenu>(); }));
}

void PageRequestsTest::fileChooser_data()
{
    QTest::addColumn<QString>("input");  // the input's attributes
    QTest::addColumn<QString>("title");  // the chooser's
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QString>("typed");  // into the chooser's name field, in the scratch folder
    // typed goes into the chooser's name field, with several names each in quotes; received lists
    // the files comma-separated, in the order the page sorts them.
    QTest::addColumn<QString>("received");

    const QStringList allFiles{QStringLiteral("All files (*)")};
    QTest::newRow("one file") << "accept='.txt'"
                              << "Open file"
                              << QStringList{QStringLiteral("Accepted files (*.txt)"), QStringLiteral("All files (*)")}
                              << "a.txt"
                              << "a.txt";
    // The MIME type image/png and the extension .txt both become patterns of the first filter.
    QTest::newRow("several files") << "multiple accept='image/png,.txt'"
                                   << "Open files"
                                   << QStringList{QStringLiteral("Accepted files (*.png *.txt)"),
                                                  QStringLiteral("All files (*)")}
                                   << "\"b.png\" \"a.txt\""
                                   << "a.txt,b.png";
    QTest::newRow("type family") << "accept='image/*'"
                                 << "Open file" << QStringList() << "b.png"
                                 << "b.png";
    // The engine adds an entry "<folder>/." for each folder inside (a limit of
    // the engine's, left out here).
    QTest::newRow("folder") << "webkitdirectory"
                            << "Select a folder to upload" << QStringList() << "folder"
                            << "folder/c.txt,folder/deeper/d.txt";
    // No attributes and no typed name: the chooser is cancelled first, then a second one is
    // answered with a.txt.
    QTest::newRow("cancelled") << QString() << "Open file" << QStringList() << QString() << QString();
}

void PageRequestsTest::fileChooser()
{
    QFETCH(QString, input);
    QFETCH(QString, title);
    QFETCH(QStringList, filters);
    QFETCH(QString, typed);
    QFETCH(QString, received);

    const QDir folder(scratch_.path());
    // Each file's content is its own name, so the sizes differ, e.g. a.txt holds 5 bytes and
    // folder/c.txt holds 12.
    folder.mkpath(QStringLiteral("folder/deeper"));
    for (const char *name : {"a.txt", "b.png", "folder/c.txt", "folder/deeper/d.txt"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name);
    }
    // The page's title is files: followed by each file's relative path, or else its name, then =
    // and its size, sorted, e.g. files:a.txt=5,b.png=5.
    server_.setPage(
        QStringLiteral("/file"),
        QStringLiteral("<body style='margin:0'><input type=file %1 style='display:block;width:100vw;height:100vh'"
                       " onchange=\"document.title = 'files:' + [...files].map(f => (f.webkitRelativePath || f.name)"
                       " + '=' + f.size).filter(f => !f.includes('/.=')).sort()\">"
                       "<script>onload = () => document.title = 'ready'</script>")
            .arg(input)
            .toUtf8());
    CefRefPtr<CefBrowser> browser = open(QStringLiteral("/file"));
    QVERIFY(browser);
    QVERIFY(waitForTitle(QStringLiteral("ready")));
    clickAt(browser, QPoint(100, 100));
    auto *chooser = waitForNamed<QFileDialog>("fileChooser");
    QVERIFY(chooser);
    QCOMPARE(chooser->parentWidget(), host_);
    QCOMPARE(chooser->windowTitle(), title);
    if (!filters.isEmpty())
        QCOMPARE(chooser->nameFilters(), filters);
    else if (input.contains(QLatin1String("image/*")))
        QVERIFY2(chooser->nameFilters().value(0).contains(QLatin1String("*.png")),
                 qPrintable(chooser->nameFilters().join(QLatin1Char(' '))));

    if (typed.isEmpty()) {
        QTest::keyClick(chooser, Qt::Key_Escape);
        // The page got its answer: a second chooser opens, and the page has no file yet.
        QVERIFY(spinUntil([] { return !shown<QFileDialog>(); }));
        clickAt(browser, QPoint(100, 100));
        chooser = waitForNamed<QFileDialog>("fileChooser");
        QVERIFY(chooser);
        runScript(browser, QStringLiteral("document.title = 'count:' + document.querySelector('input').files.length"));
        QVERIFY(waitForTitle(QStringLiteral("count:0")));
        // The cancelled row then goes on as a one-file pick of a.txt.
        typed = received = QStringLiteral("a.txt");
    }
    // Relative names typed below resolve in the scratch folder.
    chooser->setDirectory(folder);
    auto *name = findNamed<QLineEdit>(chooser, "fileNameEdit");
    QVERIFY(name);
    name->setText(typed);
    QTest::keyClick(name, Qt::Key_Return);
    QVERIFY(spinUntil([] { return !shown<QFileDialog>(); }));
    QStringList files;
    // Sizes are read back from disk, e.g. folder/c.txt becomes folder/c.txt=12.
    for (const QString &file : received.split(QLatin1Char(',')))
        files << file + QLatin1Char('=') + QString::number(QFileInfo(folder.filePath(file)).size());
    QVERIFY2(waitForTitle(QLatin1String("files:") + files.join(QLatin1Char(','))),
             qPrintable(client_->titles.join(QLatin1Char(' '))));
}

void PageRequestsTest::colourChooser()
{
    server_.setPage(
        QStringLiteral("/colour"),
        "<body style='margin:0'><input type=color value='#102030' style='display:block;width:100vw;height:100vh'"
        " onchange=\"document.title = 'colour:' + value\">"
        "<script>onload = () => document.title = 'ready'</script>");
    CefRefPtr<CefBrowser> browser = open(QStringLiteral("/colour"));
    QVERIFY(browser);
    QVERIFY(waitForTitle(QStringLiteral("ready")));
    clickAt(browser, QPoint(100, 100));
    auto *chooser = waitForNamed<QColorDialog>("colourChooser");
    QVERIFY(chooser);
    QCOMPARE(chooser->parentWidget(), host_);
    // The input's value #102030 is red 16, green 32, blue 48.
    QCOMPARE(chooser->currentColor(), QColor(0x10, 0x20, 0x30));
    chooser->setCurrentColor(QColor(0xff, 0x80, 0x00));
    QTest::keyClick(chooser, Qt::Key_Return);
    // The input reports its value in lowercase hex, so ff8000 arrives as #ff8000.
    QVERIFY2(waitForTitle(QStringLiteral("colour:#ff8000")), qPrintable(client_->titles.join(QLatin1Char(' '))));
}

void PageRequestsTest::signIn_data()
{
    QTest::addColumn<QStringList>("attempts");  // one a dialog: the right password, a wrong one, or Cancel
    QTest::addColumn<QString>("title");

    // right leads to the Secret page and cancel to the server's Refused page; a wrong password
    // makes the server ask again, so the next attempt gets a new dialog.
    QTest::newRow("right password") << QStringList{QStringLiteral("right")} << "Secret";
    QTest::newRow("cancelled") << QStringList{QStringLiteral("cancel")} << "Refused";
    QTest::newRow("wrong password, then right")
        << QStringList{QStringLiteral("wrong"), QStringLiteral("right")} << "Secret";
    QTest::newRow("wrong password, then cancelled")
        << QStringList{QStringLiteral("wrong"), QStringLiteral("cancel")} << "Refused";
}

void PageRequestsTest::signIn()
{
    QFETCH(QStringList, attempts);
    QFETCH(QString, title);

    // The engine remembers passwords for the server: each case has its own.
    const QString tag = QString::number(qHash(QString::fromUtf8(QTest::currentDataTag())));
    const QString path = QLatin1String("/secret/") + tag;
    server_.setPage(path, "<title>Secret</title>");
    // A server's realm is its own free text: here a lure, which the program must not say as its own.
    const QByteArray realm = "Call support at +1 555 0100 " + tag.toUtf8() + ' ' + QByteArray(10000, 'x');
    // Only user with pass plus the row's tag is accepted.
    server_.setSignIn(path, realm, "user:pass" + tag.toUtf8(), "<title>Refused</title><p>Refused");
    QVERIFY(open(path));
    for (const QString &attempt : attempts) {
        QDialog *dialog = waitForNamed<QDialog>("signInDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), host_);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Sign in"));
        QCOMPARE(messageOf(dialog), QStringLiteral("http://127.0.0.1:%1 requires a user name and password.")
                                        .arg(server_.url(QStringLiteral("/")).port()));
        // Nowhere in the dialog.
        const QString text = labelTexts(dialog);
        // The realm's digits, the row's tag and its 10000 x's must all stay out of the labels,
        // which together stay under 200 characters.
        QVERIFY2(!text.contains(QLatin1String("555")) && !text.contains(tag) && text.size() < 200, qPrintable(text));
        QCOMPARE(buttonTexts(dialog), QStringList({QStringLiteral("OK"), QStringLiteral("Cancel")}));
        QCOMPARE(dialog->findChildren<QLineEdit *>().size(), 2);
        auto *user = findNamed<QLineEdit>(dialog, "userNameField");
        auto *password = findNamed<QLineEdit>(dialog, "passwordField");
        QVERIFY(user && password);
        QCOMPARE(user->echoMode(), QLineEdit::Normal);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        if (attempt == QLatin1String("cancel")) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            user->setText(QStringLiteral("user"));
            // right types pass plus the tag, matching the credentials set above; any other attempt
            // types wrong.
            password->setText(attempt == QLatin1String("right") ? QLatin1String("pass") + tag
                                                                : QStringLiteral("wrong"));
            QTest::keyClick(dialog, Qt::Key_Return);
        }
        // Waits for this dialog only, since a wrong password brings up the next one.
        QVERIFY(spinUntil([dialog] { return !shown<QDialog>([dialog](QDialog *d) { return d == dialog; }); }));
    }
    QVERIFY2(waitForTitle(title), qPrintable(client_->titles.join(QLatin1Char(' '))));
    // No dialog is left once the page has shown.
    QVERIFY(!shown<QDialog>());
}

void PageRequestsTest::permissionsAreDeniedAtOnce_data()
{
    QTest::addColumn<QString>("request");  // a promise for what the page got
    QTest::addColumn<QString>("answer");

    // Each media row resolves granted, or else the name of the error it got.
    const QString media = QStringLiteral("navigator.mediaDevices.%1.then(() => 'granted', e => e.name)");
    // Geolocation error code 1 is PERMISSION_DENIED.
    QTest::newRow("geolocation") << "new Promise(done => navigator.geolocation.getCurrentPosition("
                                    "() => done('granted'), e => done('error ' + e.code)))"
                                 << "error 1";
    QTest::newRow("notifications") << "Notification.requestPermission()"
                                   << "denied";
    // Without capture devices the engine answers before it asks (the program's
    // end-to-end test gives it fake devices).
    QTest::newRow("camera") << media.arg(QStringLiteral("getUserMedia({video: true})")) << "NotFoundError";
    QTest::newRow("microphone") << media.arg(QStringLiteral("getUserMedia({audio: true})")) << "NotFoundError";
    QTest::newRow("screen sharing") << media.arg(QStringLiteral("getDisplayMedia({video: true})")) << "NotAllowedError";
    // Each of the 200 requests resolves 0 when refused; the count of zeros must reach 200.
    QTest::newRow("two hundred in a loop")
        << "Promise.all([...Array(200)].map(() => new Promise(done => navigator.geolocation.getCurrentPosition("
           "() => done(1), () => done(0))))).then(got => got.filter(x => !x).length + ' denied')"
        << "200 denied";
}

void PageRequestsTest::permissionsAreDeniedAtOnce()
{
    QFETCH(QString, request);
    QFETCH(QString, answer);

    // Asked from a click, for the requests that need the user's gesture.
    const QString path = QStringLiteral("/permission/%1").arg(qHash(QString::fromUtf8(QTest::currentDataTag())));
    // The body fills the view, so the click at 100,100 lands on it and the request runs inside a
    // user gesture.
    server_.setPage(
        path,
        QStringLiteral("<body style='margin:0;height:100vh' onclick=\"%1.then(got => document.title = 'got ' + got)\">"
                       "<script>onload = () => document.title = 'ready'</script>")
            .arg(request)
            .toUtf8());
    CefRefPtr<CefBrowser> browser = open(path);
    QVERIFY(browser);
    QVERIFY(waitForTitle(QStringLiteral("ready")));
    clickAt(browser, QPoint(100, 100));
    QVERIFY2(waitForTitle(QLatin1String("got ") + answer), qPrintable(client_->titles.join(QLatin1Char(' '))));
    // Denied at once: no widget other than the host was shown for the request.
    QVERIFY(!shown<QWidget>([this](QWidget *widget) { return widget != host_; }));
}

void PageRequestsTest::fullScreen_data()
{
    QTest::addColumn<QString>("ending");  // "Escape": the key; "close": a close request; otherwise the page's script

    QTest::newRow("Esc") << "Escape";
    QTest::newRow("a close request closes the program's window") << "close";
    QTest::newRow("the page's exitFullscreen()") << "document.exitFullscreen()";
    QTest::newRow("the page's own video controls go") << "document.querySelector('div').remove()";
    QTest::newRow("the page asks a question") << "setTimeout(() => alert('?'))";
}

void PageRequestsTest::fullScreen()
{
    QFETCH(QString, ending);

    server_.setPage(QStringLiteral("/full"),
                    "<body style='margin:0'><div style='width:100vw;height:100vh;background:blue'"
                    " onclick='this.requestFullscreen()'></div><script>"
                    "const show = () => document.title = (document.fullscreenElement ? 'full ' : 'normal ')"
                    " + innerWidth + 'x' + innerHeight;"
                    "onresize = show; onload = show</script>");
    // Moving the host first gives a geometry in which any change made by full screen would show.
    host_->move(100, 80);
    const QRect hostGeometry = host_->geometry();
    CefRefPtr<CefBrowser> browser = open(QStringLiteral("/full"));
    QVERIFY(browser);
    QQuickView *view = engine::BrowserImpl::from(browser)->view();
    QVERIFY(waitForTitle(QStringLiteral("normal 799x599")));
    QWindow *parent = view->parent();
    QVERIFY(parent);
    QQuickItem *page = view->rootObject();

    clickAt(browser, QPoint(100, 100));
    // In full screen the page reports the screen's own size as its viewport.
    const QSize screen = view->screen()->size();
    QVERIFY2(waitForTitle(QStringLiteral("full %1x%2").arg(screen.width()).arg(screen.height())),
             qPrintable(client_->titles.join(QLatin1Char(' '))));
    // The page is in a window of its own that covers the screen; its window in
    // the program's window stays where it was.
    QPointer<QQuickWindow> screenWindow = page->window();
    QVERIFY(screenWindow && screenWindow != view);
    QCOMPARE(waitForNamed<QQuickWindow>("fullScreenWindow"), screenWindow.data());
    // A notice over it says whose page fills the screen, and how to leave.
    auto *notice = findNamed<QQuickItem>(screenWindow, "fullScreenNotice");
    QVERIFY(notice);
    QCOMPARE(notice->property("text").toString(),
             QStringLiteral("127.0.0.1 is full screen. Press Esc to exit full screen."));
    QCOMPARE(screenWindow->parent(), nullptr);
    QCOMPARE(screenWindow->geometry(), QRect(QPoint(0, 0), screen));
    QVERIFY(screenWindow->isVisible());
    QCOMPARE(view->parent(), parent);
    QCOMPARE(view->geometry(), kBrowserRect);
    QCOMPARE(host_->geometry(), hostGeometry);

    if (ending == QLatin1String("close")) {
        // Asking the full-screen window to close is refused, so close() returns false; the
        // program's window hides instead, while the browser itself is not closed.
        QVERIFY(screenWindow->close() == false);
        QVERIFY(spinUntil([&] { return !host_->isVisible(); }));
        QVERIFY(client_->closed.isEmpty());
        // The page is back, and nothing is left on the screen.
        QCOMPARE(page->window(), view);
        QVERIFY(spinUntil([&] { return !screenWindow; }));
        return;
    }
    if (ending == QLatin1String("Escape")) {
        // xdotool sends Esc to the focused window, so it is sent only once the full-screen window
        // has the focus.
        QVERIFY(spinUntil([&] { return QGuiApplication::focusWindow() == screenWindow; }));
        pressKey(QStringLiteral("Escape"));
    } else {
        runScript(browser, ending);
    }
    // The question ends full screen and must still be answered.
    if (ending.contains(QLatin1String("alert"))) {
        QDialog *question = waitForNamed<QDialog>("scriptDialog");
        QVERIFY(question);
        QTest::keyClick(question, Qt::Key_Return);
    }
    // normal 799x599 is already among the titles from the first load, so waitForTitle would return
    // at once; only the latest title shows the return from full screen.
    QVERIFY2(spinUntil([&] { return lastTitle() == QLatin1String("normal 799x599"); }),
             qPrintable(client_->titles.join(QLatin1Char(' '))));
    QCOMPARE(page->window(), view);
    QCOMPARE(page->size(), QSizeF(kBrowserRect.size()));
    QVERIFY(spinUntil([&] { return !screenWindow; }));
    QCOMPARE(view->parent(), parent);
    QCOMPARE(view->geometry(), kBrowserRect);
    QVERIFY(view->isVisible());
    QCOMPARE(host_->geometry(), hostGeometry);
}

void PageRequestsTest::windowClose_data()
{
    QTest::addColumn<bool>("keepOpen");  // what DoClose answers
    QTest::newRow("DoClose lets it close") << false;
    QTest::newRow("DoClose keeps it open") << true;
}

void PageRequestsTest::windowClose()
{
    QFETCH(bool, keepOpen);

    client_->keepOpen = keepOpen;
    server_.setPage(QStringLiteral("/closing"), "<title>Closing</title>");
    CefRefPtr<CefBrowser> browser = open(QStringLiteral("/closing"));
    QVERIFY(browser);
    QVERIFY(waitForTitle(QStringLiteral("Closing")));
    runScript(browser, QStringLiteral("window.close()"));
    QVERIFY(spinUntil([&] { return client_->events.contains(QLatin1String("doclose")); }));
    // Kept open, the host stays visible; resetting keepOpen lets the later CloseBrowser go
    // through.
    if (keepOpen) {
        QVERIFY(host_->isVisible());
        client_->keepOpen = false;
    } else {
        // The host's top-level window was asked to close; closing the browser is its business.
        QVERIFY(spinUntil([&] { return !host_->isVisible(); }));
    }
    // Either way the browser itself is not closed yet: only created and doclose are recorded.
    QCOMPARE(client_->events, QStringList({QStringLiteral("created"), QStringLiteral("doclose")}));
    QVERIFY(client_->closed.isEmpty());
    // With force_close false, the close goes through DoClose, as the events below show.
    browser->GetHost()->CloseBrowser(false);
    QVERIFY(spinUntil([&] { return !client_->closed.isEmpty(); }));
    // A close the client has already agreed to is not asked about twice.
    const QStringList expected =
        keepOpen ? QStringList{QStringLiteral("created"), QStringLiteral("doclose"), QStringLiteral("doclose"),
                               QStringLiteral("beforeclose")}
                 : QStringList{QStringLiteral("created"), QStringLiteral("doclose"), QStringLiteral("beforeclose")};
    // With keepOpen, the first close was refused, so DoClose is asked a second time.
    QCOMPARE(client_->events, expected);
}

void PageRequestsTest::downloads_data()
{
    QTest::addColumn<QString>("start");   // the page's script
    QTest::addColumn<QString>("name");    // suggested
    QTest::addColumn<QString>("saveAs");  // empty: Cancel in the save dialog
    QTest::addColumn<QString>("end");     // what the download's window says at the end

    // saveAs is typed as a full path in the downloads folder; end is how the status text starts at
    // the end.
    const QString saved = QStringLiteral("Saved as ");
    QTest::newRow("link with download")
        << "a = document.createElement('a'); a.href = '/file.bin'; a.download = 'data.bin'; a.click()"
        << "data.bin"
        << "saved.bin" << saved;
    QTest::newRow("attachment") << "location.href = '/report'"
                                << "report.pdf"
                                << "report.pdf" << saved;
    QTest::newRow("address the engine cannot show") << "location.href = '/archive.zip'"
                                                    << "archive.zip"
                                                    << "archive.zip" << saved;
    QTest::newRow("cancelled in the save dialog") << "location.href = '/archive.zip'"
                                                  << "archive.zip" << QString() << QString();
    // Cancelled with the window's button.
    QTest::newRow("cancelled while it runs") << "location.href = '/stalled.bin'"
                                             << "stalled.bin"
                                             << "stalled.bin"
                                             << "The download was cancelled.";
    QTest::newRow("the server breaks off") << "location.href = '/truncated.bin'"
                                           << "truncated.bin"
                                           << "truncated.bin"
                                           << "The download failed: ";
    // longName, 200 n's plus .bin (204 characters), is what the user saves under; the offered 300
    // n's plus .bin is expected to be proposed as 236 n's plus .bin, 240 characters.
    const QString longName = QString(200, QLatin1Char('n')) + QLatin1String(".bin");
    QTest::newRow("long name, cancelled while it runs")
        << QLatin1String("a = document.createElement('a'); a.href = '/stalled.bin'; a.download = '")
               + QString(300, QLatin1Char('n')) + QLatin1String(".bin'; a.click()")
        << QString(236, QLatin1Char('n')) + QLatin1String(".bin") << longName << "The download was cancelled.";
}

void PageRequestsTest::downloads()
{
    QFETCH(QString, start);
    QFETCH(QString, name);
    QFETCH(QString, saveAs);
    QFETCH(QString, end);

    // A fresh, empty target folder per row, so the final listing shows only this row's files.
    const QDir target(scratch_.filePath(QStringLiteral("downloads")));
    QDir(target).removeRecursively();
    QVERIFY(QDir().mkpath(target.path()));
    server_.setPage(QStringLiteral("/downloading"), "<title>Downloading</title>");
    CefRefPtr<CefBrowser> browser = open(QStringLiteral("/downloading"));
    QVERIFY(browser);
    QVERIFY(waitForTitle(QStringLiteral("Downloading")));
    runScript(browser, start);

    auto *dialog = waitForNamed<QFileDialog>("downloadSaveDialog");
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), host_);
    // The save dialog starts in scratch_/home/Downloads.
    QCOMPARE(dialog->directory().absolutePath(), downloadFolder());
    auto *field = findNamed<QLineEdit>(dialog, "fileNameEdit");
    QVERIFY(field);
    QCOMPARE(field->text(), name);

    // For the cancelled row, nothing fetched is kept, no download window opens and nothing lands
    // in the target.
    if (end.isEmpty()) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(spinUntil([] { return !shown<QFileDialog>(); }));
        QVERIFY(spinUntil([this] { return filesUnder(engineTemp_.path()).isEmpty(); }));
        // No download window either.
        QVERIFY(!shown<QDialog>());
        QCOMPARE(filesUnder(target.path()), QStringList());
        return;
    }
    field->setText(target.filePath(saveAs));
    QTest::keyClick(field, Qt::Key_Return);
    auto *window = waitForNamed<QDialog>("downloadWindow");
    QVERIFY(window);
    QCOMPARE(window->parentWidget(), host_);
    // Whatever the name, the window fits the screen.
    QVERIFY(spinUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    // The frame geometry is only checked once the window is exposed on screen.
    QVERIFY2(window->screen()->availableGeometry().contains(window->frameGeometry()),
             qPrintable(QStringLiteral("%1 wide").arg(window->frameGeometry().width())));
    auto *status = findNamed<QLabel>(window, "downloadStatusLabel");
    auto *button = findNamed<QPushButton>(window, "downloadButton");
    QVERIFY(status && button);
    // A finished save shows the full path, and the file equals the served bytes and is the only
    // file in the folder.
    if (end == QLatin1String("Saved as ")) {
        QVERIFY2(spinUntil([&] { return status->text() == end + target.filePath(saveAs); }),
                 qPrintable(status->text()));
        QFile file(target.filePath(saveAs));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), download_);
        QCOMPARE(filesUnder(target.path()), QStringList{file.fileName()});
    } else {
        if (start.contains(QLatin1String("stalled.bin"))) {
            // The progress is formatted with the default QLocale: the 1000 bytes sent against the
            // 300000 announced.
            const QLocale locale;
            const QString progress =
                locale.formattedDataSize(1000) + QLatin1String(" of ") + locale.formattedDataSize(download_.size());
            QVERIFY2(spinUntil([&] { return status->text() == progress; }), qPrintable(status->text()));
            QCOMPARE(button->text(), QStringLiteral("Cancel"));
            button->click();
        }
        // startsWith is used because a failure text goes on with its reason after the colon.
        QVERIFY2(spinUntil([&] { return status->text().startsWith(end); }), qPrintable(status->text()));
        QCOMPARE(filesUnder(target.path()), QStringList());
    }
    // Nothing fetched stays behind.
    QVERIFY(spinUntil([this] { return filesUnder(engineTemp_.path()).isEmpty(); }));
    // A finished, failed or cancelled download turns the button into Close; clicking it deletes
    // the window, which the QPointer shows.
    QCOMPARE(button->text(), QStringLiteral("Close"));
    QPointer<QDialog> gone(window);
    button->click();
    QVERIFY(spinUntil([&] { return gone.isNull(); }));
}

void PageRequestsTest::printsToChosenPdf()
{
    server_.setPage(QStringLiteral("/print"), "<title>Report: May</title><p>Printed words");
    CefRefPtr<CefBrowser> browser = open(QStringLiteral("/print"));
    QVERIFY(browser);
    QVERIFY(waitForTitle(QStringLiteral("Report: May")));
    runScript(browser, QStringLiteral("window.print()"));
    auto *dialog = waitForNamed<QFileDialog>("printSaveDialog");
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Print to PDF"));
    auto *field = findNamed<QLineEdit>(dialog, "fileNameEdit");
    QVERIFY(field);
    // The suggested name is the page's title plus .pdf, with the colon kept.
    QCOMPARE(field->text(), QStringLiteral("Report: May.pdf"));
    const QString pdf = scratch_.filePath(QStringLiteral("printed.pdf"));
    // Until the engine says it is done, it writes for a page that must not go.
    QSignalSpy printed(engine::BrowserImpl::from(browser)->view()->rootObject(),
                       SIGNAL(pdfPrintingFinished(QString, bool)));
    field->setText(pdf);
    // The spy is in place before Return is pressed, so the finish signal cannot go unrecorded.
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(spinUntil([&] { return !printed.isEmpty(); }));
    // The second argument of pdfPrintingFinished is true on success; a PDF file starts with %PDF-.
    QCOMPARE(printed.first().value(1).toBool(), true);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.read(5) == "%PDF-");
}

void PageRequestsTest::downloadNamesAreMadeSafe_data()
{
    QTest::addColumn<QString>("offered");  // the link's download name
    QTest::addColumn<QString>("taken");    // a file already in the download folder
    QTest::addColumn<QString>("proposed");

    // The leading dot is expected to be dropped.
    QTest::newRow("hidden file the shell reads") << ".bash_aliases" << QString() << "bash_aliases";
    // U+202E reverses the order in which the text after it is shown; it is expected to become _.
    QTest::newRow("right-to-left override") << QString::fromUtf8("evil\u202Etxt.exe") << QString() << "evil_txt.exe";
    // The leading ../../. is expected to go and each / to become _.
    QTest::newRow("path out of the folder")
        << "../../.config/autostart/x.desktop" << QString() << "config_autostart_x.desktop";
    QTest::newRow("line break") << "a\nb.txt" << QString() << "a_b.txt";
    // 296 letters plus .txt make 300 characters, which are expected to be cut to 236 letters plus
    // .txt.
    QTest::newRow("300 letters") << QString(296, QLatin1Char('n')) + QLatin1String(".txt") << QString()
                                 << QString(236, QLatin1Char('n')) + QLatin1String(".txt");
    // An existing taken.bin makes the proposal taken (1).bin.
    QTest::newRow("name taken") << "taken.bin"
                                << "taken.bin"
                                << "taken (1).bin";
}

void PageRequestsTest::downloadNamesAreMadeSafe()
{
    QFETCH(QString, offered);
    QFETCH(QString, taken);
    QFETCH(QString, proposed);

    // Removing the folder makes each row start without it.
    QDir(downloadFolder()).removeRecursively();
    if (!taken.isEmpty()) {
        QVERIFY(QDir().mkpath(downloadFolder()));
        QFile file(QDir(downloadFolder()).filePath(taken));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the user's");
    }
    server_.setPage(QStringLiteral("/offering"), "<title>Offering</title>");
    CefRefPtr<CefBrowser> browser = open(QStringLiteral("/offering"));
    QVERIFY(browser);
    QVERIFY(waitForTitle(QStringLiteral("Offering")));
    // Wrapping offered in a JSON array and stripping the brackets gives a JavaScript string
    // literal with its quotes and escapes, e.g. the line break in a\nb.txt is written as the
    // escape \n inside the quotes.
    runScript(browser,
              QStringLiteral("a = document.createElement('a'); a.href = '/file.bin'; a.download = %1; a.click()")
                  .arg(QString::fromUtf8(QJsonDocument(QJsonArray{offered}).toJson(QJsonDocument::Compact))
                           .mid(1)
                           .chopped(1)));
    auto *dialog = waitForNamed<QFileDialog>("downloadSaveDialog");
    QVERIFY(dialog);
    // The folder is made when missing.
    QCOMPARE(dialog->directory().absolutePath(), downloadFolder());
    auto *field = findNamed<QLineEdit>(dialog, "fileNameEdit");
    QVERIFY(field);
    QCOMPARE(field->text(), proposed);
    // What the engine fetched meanwhile lies in its own folder, under the safe name too.
    for (const QString &file : filesUnder(engineTemp_.path()))
        QVERIFY2(!QFileInfo(file).fileName().startsWith(QLatin1Char('.')) && !file.contains(QLatin1String("..")),
                 qPrintable(file));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(spinUntil([] { return !shown<QFileDialog>(); }));
    // The engine tries whether it can write there with a file it deletes again.
    QStringList left;
    // Only the user's taken file may be left, or nothing at all.
    QVERIFY2(spinUntil([&] {
                 left = QDir(downloadFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
                 return left == (taken.isEmpty() ? QStringList() : QStringList{taken});
             }),
             qPrintable(left.join(QLatin1Char(' '))));
}

// get() makes a link with a download name and clicks it; burst calls it count times, one call
// every 100 ms, naming the downloads auto0, auto1 and so on from the page's n, then calls then().
void PageRequestsTest::downloadsThePageStartsAloneAreAskedOnce()
{
    // Every call of get() starts a download; the page calls it without the user, in bursts.
    server_.setPage(QStringLiteral("/flooding"),
                    "<title>Flooding</title><body style='margin:0;height:100vh' onclick=\"get('clicked')\">"
                    "<script>let n = 0;"
                    "const get = name => { const a = document.createElement('a');"
                    " a.href = '/file.bin?' + name; a.download = name + '.bin'; a.click() };"
                    "const burst = (count, then) => { const timer = setInterval(() => {"
                    " get('auto' + n++); if (--count === 0) { clearInterval(timer); then() } }, 100) };"
                    "</script>");
    CefRefPtr<CefBrowser> browser = open(QStringLiteral("/flooding"));
    QVERIFY(browser);
    QVERIFY(waitForTitle(QStringLiteral("Flooding")));
    // Counts server requests whose path starts with /file.bin? followed by the prefix.
    const auto requested = [this](const QString &prefix) {
        return server_.requests().filter(QRegularExpression(QLatin1String("^/file\\.bin\\?") + prefix)).size();
    };
    // While the first is asked, the others are dropped.
    runScript(browser, QStringLiteral("burst(10, () => document.title = 'burst')"));
    QVERIFY(waitForTitle(QStringLiteral("burst")));
    // All ten downloads reach the server, yet only one save dialog is shown, for the first one,
    // auto0.bin.
    QVERIFY(spinUntil([&] { return requested(QStringLiteral("auto")) == 10; }));
    auto *dialog = waitForNamed<QFileDialog>("downloadSaveDialog");
    QVERIFY(dialog);
    auto *field = findNamed<QLineEdit>(dialog, "fileNameEdit");
    QVERIFY(field);
    QCOMPARE(field->text(), QStringLiteral("auto0.bin"));
    QCOMPARE(shownSaveDialogs(), 1);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(spinUntil([] { return shownSaveDialogs() == 0; }));

    // Once one has been asked, no more, not even after the page reloads itself.
    runScript(browser, QStringLiteral("burst(5, () => location.reload())"));
    // n goes on from 10 to 14, then the page reloads; a second Flooding title marks the reloaded
    // page.
    QVERIFY(spinUntil([this] { return client_->titles.count(QStringLiteral("Flooding")) == 2; }));
    // Requests are counted before the third burst, so the wait below looks only at later ones.
    const int before = server_.requests().size();
    runScript(browser, QStringLiteral("burst(5, () => document.title = 'second burst')"));
    // No save dialog may appear while the third burst runs.
    QVERIFY(!heldMeanwhile([this] { return client_->titles.contains(QLatin1String("second burst")); },
                           [] { return shownSaveDialogs() > 0; }));
    // The reloaded page counts from 0 again; its last download reached the server.
    QVERIFY(server_.waitForRequest(QStringLiteral("/file.bin?auto4"), before));
    // Nor in the second that follows, with nothing kept in the engine's temporary folder.
    QVERIFY(!spinUntil([] { return shownSaveDialogs() > 0; }, 1000));
    QVERIFY(filesUnder(engineTemp_.path()).isEmpty());

    // The user's click asks for one.
    clickAt(browser, QPoint(100, 100));
    // The click on the body runs get('clicked') inside the user's gesture.
    dialog = waitForNamed<QFileDialog>("downloadSaveDialog");
    QVERIFY(dialog);
    field = findNamed<QLineEdit>(dialog, "fileNameEdit");
    QVERIFY(field);
    QCOMPARE(field->text(), QStringLiteral("clicked.bin"));
}

void PageRequestsTest::printingInALoopAsksOnceAtATime()
{
    // calls is never reset, so the stop test ++calls % count === 0 ends the 200-call rounds at
    // 200, 400 and 600 calls in all.
    server_.setPage(QStringLiteral("/printing"),
                    "<title>Printing</title><script>let calls = 0;"
                    "const printSome = (count, then) => { const timer = setInterval(() => { print();"
                    " if (++calls % count === 0) { clearInterval(timer); then() } }, 10) }</script>");
    CefRefPtr<CefBrowser> browser = open(QStringLiteral("/printing"));
    QVERIFY(browser);
    QVERIFY(waitForTitle(QStringLiteral("Printing")));
    // Two seconds of print() every 10 ms: one question at a time; cancelled twice
    // in a row, print() is ignored.
    for (int round = 1; round <= 3; ++round) {
        const QString done = QStringLiteral("printed %1").arg(round);
        runScript(browser, QStringLiteral("printSome(200, () => document.title = '%1')").arg(done));
        // mostShown keeps the highest number of save dialogs seen while the round runs.
        int mostShown = 0;
        QVERIFY(spinUntil([&] {
            mostShown = qMax(mostShown, shownSaveDialogs());
            return client_->titles.contains(done);
        }));
        // For 500 ms after the round, no second dialog may appear.
        QVERIFY(!spinUntil([] { return shownSaveDialogs() > 1; }, 500));
        // mostShown must be 1 in rounds 1 and 2, and 0 in round 3.
        QCOMPARE(qMax(mostShown, shownSaveDialogs()), round < 3 ? 1 : 0);
        if (round < 3) {
            auto *dialog = waitForNamed<QFileDialog>("printSaveDialog");
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Print to PDF"));
            QTest::keyClick(dialog, Qt::Key_Escape);
            QVERIFY(spinUntil([] { return shownSaveDialogs() == 0; }));
        }
    }
}

void PageRequestsTest::silenceCoversPrintingAndHoldsOnTheSite()
{
    // Each load asks twice, prints, and tells how far it got.
    server_.setPage(QStringLiteral("/silencing"), "<script>alert('one'); alert('two'); print();"
                                                  "sessionStorage.n = 1 + +(sessionStorage.n || 0);"
                                                  "document.title = 'load ' + sessionStorage.n</script>");
    CefRefPtr<CefBrowser> browser = open(QStringLiteral("/silencing"));
    QVERIFY(browser);
    QDialog *first = waitForNamed<QDialog>("scriptDialog");
    QVERIFY(first);
    QTest::keyClick(first, Qt::Key_Return);
    QDialog *second = waitForNamed<QDialog>("scriptDialog");
    // The second alert comes in a new dialog widget.
    QVERIFY(second && second != first);
    auto *silence = findNamed<QCheckBox>(second, "silencePageBox");
    QVERIFY(silence);
    // Silenced on the second dialog, the print() that follows shows no save dialog, and the first
    // load reaches load 1.
    silence->setChecked(true);
    QTest::keyClick(second, Qt::Key_Return);
    QVERIFY(waitForTitle(QStringLiteral("load 1")));

    // The page reloads itself: the silence holds, for its dialogs and its printing.
    runScript(browser, QStringLiteral("location.reload()"));
    QVERIFY(!heldMeanwhile([this] { return client_->titles.contains(QLatin1String("load 2")); },
                           [] { return shown<QDialog>() != nullptr; }));
    // Nor in the second that follows.
    QVERIFY(!spinUntil([] { return shown<QDialog>() != nullptr; }, 1000));

    // Another site is asked again.
    const QUrl elsewhere = QUrl(server_.url(QStringLiteral("/silencing"))
                                    .toString()
                                    .replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost")));
    browser->GetMainFrame()->LoadURL(elsewhere.toString().toStdString());
    QDialog *again = waitForNamed<QDialog>("scriptDialog");
    QVERIFY(again);
    QCOMPARE(again->windowTitle(), QStringLiteral("localhost:%1 says").arg(elsewhere.port()));
    QVERIFY(!again->findChild<QCheckBox *>());
}

void PageRequestsTest::dialogsFitTheScreen_data()
{
    QTest::addColumn<QString>("call");

    // 1 << 20 is 1048576 characters; the words row is 262144 times word plus a blank, 1310720
    // characters.
    QTest::newRow("alert of 5000 lines") << "alert('line\\n'.repeat(5000))";
    QTest::newRow("alert of a megabyte without a blank") << "alert('x'.repeat(1 << 20))";
    QTest::newRow("confirm of a megabyte of words") << "confirm('word '.repeat(1 << 18))";
    QTest::newRow("prompt with a megabyte to suggest") << "prompt('?', 'y'.repeat(1 << 20))";
}

void PageRequestsTest::dialogsFitTheScreen()
{
    QFETCH(QString, call);

    server_.setPage(QStringLiteral("/long"), "<title>Long</title>");
    CefRefPtr<CefBrowser> browser = open(QStringLiteral("/long"));
    QVERIFY(browser);
    QVERIFY(waitForTitle(QStringLiteral("Long")));
    // The title holds the length of the call's result turned into text, so every row gets an
    // answer, e.g. alert gives undefined, String(undefined).length is 9, and the title is
    // answer:9.
    runScript(browser, QLatin1String("document.title = 'answer:' + String(") + call + QLatin1String(").length"));
    QDialog *dialog = waitForNamed<QDialog>("scriptDialog");
    QVERIFY(dialog);
    // The geometry is only checked once the dialog is exposed.
    QVERIFY(spinUntil([dialog] { return dialog->windowHandle() && dialog->windowHandle()->isExposed(); }));
    const QRect screen = dialog->screen()->availableGeometry();
    QVERIFY2(screen.contains(dialog->frameGeometry()),
             qPrintable(QStringLiteral("%1x%2").arg(dialog->width()).arg(dialog->height())));
    auto *buttons = findNamed<QDialogButtonBox>(dialog, "answerButtons");
    QVERIFY(buttons);
    // Each answer button must be visible and lie wholly on the available screen, so the page's
    // text cannot push the buttons off it.
    for (QAbstractButton *button : buttons->buttons()) {
        const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
        QVERIFY2(screen.contains(place) && button->isVisible(), qPrintable(button->text()));
    }
    // Shown cut: a page's megabyte is no more than anyone reads.
    QVERIFY(labelTexts(dialog).size() <= 20001);
    if (call.startsWith(QLatin1String("prompt"))) {
        auto *field = findNamed<QLineEdit>(dialog, "promptField");
        QVERIFY(field);
        // Of the 1048576 suggested characters, the field holds 2000.
        QCOMPARE(field->text().size(), 2000);
    }
    QTest::keyClick(dialog, Qt::Key_Return);
    QVERIFY2(spinUntil([this] { return lastTitle().startsWith(QLatin1String("answer:")); }), qPrintable(lastTitle()));
}

void PageRequestsTest::dialogsOfEmbeddedPagesSaySo_data()
{
    QTest::addColumn<QString>("frameHost");
    QTest::addColumn<QString>("framePath");
    QTest::addColumn<bool>("framed");     // or the page goes there
    QTest::addColumn<QString>("dialog");  // its object name
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    const int port = server_.url(QStringLiteral("/")).port();
    const QString says = QStringLiteral("localhost:%1 says").arg(port);
    const QString requires = QStringLiteral("http://localhost:%1 requires a user name and password.").arg(port);
    const QString script = QStringLiteral("scriptDialog");
    const QString signIn = QStringLiteral("signInDialog");
    // A script dialog from another site's frame gets An embedded page at before its title, while a
    // sign-in puts the same words before its message instead.
    QTest::newRow("alert of a frame of another site")
        << "localhost"
        << "/framed-alert" << true << script << QLatin1String("An embedded page at ") + says << "framed";
    QTest::newRow("alert of a frame of the page's own site")
        << "127.0.0.1"
        << "/framed-alert" << true << script << QStringLiteral("127.0.0.1:%1 says").arg(port) << "framed";
    QTest::newRow("sign-in of a frame of another site")
        << "localhost"
        << "/framed-secret" << true << signIn << "Sign in" << QLatin1String("An embedded page at ") + requires;
    QTest::newRow("alert of another site the page went to") << "localhost"
                                                            << "/framed-alert" << false << script << says << "framed";
    QTest::newRow("sign-in of another site the page goes to")
        << "localhost"
        << "/framed-secret" << false << signIn << "Sign in" << requires;
}

void PageRequestsTest::dialogsOfEmbeddedPagesSaySo()
{
    QFETCH(QString, frameHost);
    QFETCH(QString, framePath);
    QFETCH(bool, framed);
    QFETCH(QString, dialog);
    QFETCH(QString, title);
    QFETCH(QString, text);

    server_.setPage(QStringLiteral("/framed-alert"), "<script>alert('framed')</script>");
    server_.setPage(QStringLiteral("/framed-secret"), "<title>Secret</title>");
    server_.setSignIn(QStringLiteral("/framed-secret"), "Framed", "user:framed", "<title>Refused</title>");
    // The frame's address keeps the server's port and path, with the host swapped.
    QUrl frame = server_.url(framePath);
    frame.setHost(frameHost);
    const QString framing = framed ? QStringLiteral("<iframe src='%1'></iframe>")
                                   : QStringLiteral("<script>onload = () => location.href = '%1'</script>");
    server_.setPage(QStringLiteral("/framing"), "<title>Framing</title>" + framing.arg(frame.toString()).toUtf8());
    QVERIFY(open(QStringLiteral("/framing")));
    auto *question = waitForNamed<QDialog>(dialog);
    QVERIFY(question);
    QCOMPARE(question->windowTitle(), title);
    QCOMPARE(messageOf(question), text);
    // Escape answers the dialog; cleanup closes the rest.
    QTest::keyClick(question, Qt::Key_Escape);
}

void PageRequestsTest::dialogsGoWithTheBrowser_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QPoint>("click");  // a null point: none
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("shows");  // the object name of what it shows

    const QString fill =
        QStringLiteral("<body style='margin:0'><input %1 style='display:block;width:100vw;height:100vh'>");
    // A null point means the UI opens by itself on load; button 3 is the right button, for the
    // context menu.
    QTest::newRow("alert") << "<script>alert('open')</script>" << QPoint() << 1 << "scriptDialog";
    QTest::newRow("prompt") << "<script>prompt('open')</script>" << QPoint() << 1 << "scriptDialog";
    QTest::newRow("context menu") << "<p style='height:100vh'>" << QPoint(100, 100) << 3 << "contextMenu";
    QTest::newRow("file chooser") << fill.arg(QLatin1String("type=file")) << QPoint(100, 100) << 1 << "fileChooser";
    QTest::newRow("colour chooser") << fill.arg(QLatin1String("type=color")) << QPoint(100, 100) << 1
                                    << "colourChooser";
    // The frame loads /signed, which initTestCase set up to ask for sign-in.
    QTest::newRow("sign-in") << "<iframe src='/signed'></iframe>" << QPoint() << 1 << "signInDialog";
    QTest::newRow("save dialog") << "<script>location.href = '/archive.zip'</script>" << QPoint() << 1
                                 << "downloadSaveDialog";
}

void PageRequestsTest::dialogsGoWithTheBrowser()
{
    QFETCH(QString, page);
    QFETCH(QPoint, click);
    QFETCH(int, button);
    QFETCH(QString, shows);

    const QString path = QStringLiteral("/open/%1").arg(qHash(QString::fromUtf8(QTest::currentDataTag())));
    // The title drawn is set in the first animation frame after load, so the click comes once the
    // page has been drawn.
    server_.setPage(
        path, page.toUtf8() + "<script>onload = () => requestAnimationFrame(() => document.title = 'drawn')</script>");
    CefRefPtr<CefBrowser> browser = open(path);
    QVERIFY(browser);
    if (!click.isNull()) {
        QVERIFY(waitForTitle(QStringLiteral("drawn")));
        clickAt(browser, click, button);
    }
    // A QPointer becomes null when the widget is deleted, which is what the wait below looks for.
    QPointer<QWidget> ui = waitForNamed<QWidget>(shows);
    QVERIFY(ui);
    // The browser is closed while its UI is still open; the UI must be deleted with it, and the
    // host window must stay.
    browser->GetHost()->CloseBrowser(false);
    QVERIFY(spinUntil([&] { return !client_->closed.isEmpty(); }));
    QVERIFY(spinUntil([&] { return ui.isNull(); }));
    QVERIFY(host_->isVisible());
}

TEST_MAIN(PageRequestsTest)
#include "tst_page_requests.moc"
