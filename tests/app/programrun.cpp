/*
 * Runs the program under test from a private temporary sandbox and observes it from outside: X
 * windows through xdotool, xwininfo and xprop, processes through /proc, pages through the engine's
 * DevTools JSON endpoint, and desktop openers through fake scripts that record their starts in
 * sandbox files. The constructor builds the sandbox and picks the executable. The environment
 * setters only collect changes, which environment() applies at launch. waitForDialog stores
 * dialog_, which the window-finding helpers (copy button, check box, pictures, browser area, close
 * request) all start from, so it must run before them. checkCleanExit combines the exit status,
 * the collected stderr and the processes still carrying the run's marker into one fault text.
 */
#include "programrun.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QScopedPointer>

#include "processes.h"
#include "processrun.h"
#include "spin.h"
#include "testserver.h"

namespace {

// Everything a desktop could use to open an address outside the program.
const char *const desktopOpeners[] = {
    "xdg-open",
    "x-www-browser",
    "www-browser",
    "sensible-browser",
    "gnome-www-browser",
    "gio",
    "gvfs-open",
    "gnome-open",
    "kde-open",
    "kde-open5",
    "kfmclient",
    "exo-open",
    "chromium",
    "chromium-browser",
    "google-chrome",
    "firefox",
    "firefox-esr",
    "mozilla",
    "opera",
    "konqueror",
    "epiphany",
    "lynx",
    "w3m",
    "links",
    "elinks",
    "browser",
};

// Set in the program's environment; its helpers inherit it, which finds every
// process the run started.
const char *const runMarker = "VOVOVUVUDI_TEST_RUN";

// Runs a tool to its end within the bound; its exit code, or -1 when it did not end or crashed.
int runTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr, int timeoutMs = 10000)
{
    // The tool gets the test process's own environment, not the one built for the program.
    const ProcessRun run = ProcessRun::of(program, arguments, QProcessEnvironment::systemEnvironment(), timeoutMs);
    if (output)
        *output = run.output;
    return run.result();
}

QStringList lines(const QByteArray &text)
{
    // SkipEmptyParts drops the empty piece after the final newline, so empty output gives an empty
    // list.
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// id is the hex id as xwininfo prints it; geometry is the position within the parent plus the
// size.
struct ChildWindow {
    QString id;
    QRect geometry;
};

// The window's direct children, top of the stack first.
QList<ChildWindow> childWindows(const QString &window)
{
    QByteArray output;
    // A failing xwininfo, for instance for a window that no longer exists, gives no children.
    if (runTool(QStringLiteral("xwininfo"), {QStringLiteral("-children"), QStringLiteral("-id"), window}, &output) != 0)
        return {};
    // 0x400028 "name": ("class" "class")  900x600+11+11  +340+177
    static const QRegularExpression line(
        QStringLiteral(R"(^\s+(0x[0-9a-f]+) .*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+-?\d+\+-?\d+$)"));
    QList<ChildWindow> children;
    for (const QString &text : lines(output)) {
        const QRegularExpressionMatch match = line.match(text);
        // Header and other lines that do not match are skipped; captures 4 and 5 are x and y, 2
        // and 3 the size, so the sample line above gives QRect(11, 11, 900, 600) and its absolute
        // +340+177 is dropped.
        if (match.hasMatch())
            children << ChildWindow{match.captured(1), QRect(match.captured(4).toInt(), match.captured(5).toInt(),
                                                             match.captured(2).toInt(), match.captured(3).toInt())};
    }
    return children;
}

// A real mouse click at x, y of the window.
bool click(const QString &window, int x = 10, int y = 10, int button = 1)
{
    // An empty id, as left by a lookup that found nothing, fails without running xdotool; x and y
    // are relative to the window.
    return !window.isEmpty()
           && runTool(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                       QString::number(y), QStringLiteral("click"), QString::number(button)})
                  == 0;
}

// A printf format that prints the bytes unchanged: everything but plain ASCII
// as an octal escape, which also keeps the text a valid QString.
QString printfFormat(const QByteArray &bytes)
{
    QString format;
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        // Bytes printf would interpret ('%', backslash), control bytes, DEL and every byte from
        // 0x80 up become a backslash and three octal digits: byte 0xE4 gives "\344" and '%' gives
        // "\045".
        if (code < 0x20 || code >= 0x7f || byte == '%' || byte == '\\')
            format += QStringLiteral("\\%1").arg(code, 3, 8, QLatin1Char('0'));
        else
            format += QLatin1Char(byte);
    }
    return format;
}

}  // namespace

ProgramRun::ProgramRun(QObject *parent) : ProgramRun(QString(), parent)
{}

ProgramRun::ProgramRun(const QString &executable, QObject *parent) : QObject(parent), executable_(executable)
{
    network_.setProxy(QNetworkProxy::NoProxy);
    // Runs before any start, because it can replace executable_ with the sandbox copy.
    prepareSandbox();
    // standardError() later adds whatever is still buffered to the same stderr_.
    connect(&process_, &QProcess::readyReadStandardError, this, [this] { stderr_ += process_.readAllStandardError(); });
    connect(&process_, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, [this] {
        // closeToExitMs_ stays -1 unless requestClose stamped a time before the exit.
        if (closeRequestedAt_ >= 0)
            closeToExitMs_ = QDateTime::currentMSecsSinceEpoch() - closeRequestedAt_;
    });
}

ProgramRun::~ProgramRun()
{
    // Waiting after the kill lets QProcess collect the process before the object goes away.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void ProgramRun::setEnvironmentVariable(const QString &name, const QString &value)
{
    // Takes effect at the next launch, since environment() is built then; a second call for the
    // same name replaces the value.
    extraEnvironment_.insert(name, value);
}

void ProgramRun::removeEnvironmentVariable(const QString &name)
{
    // Removals are applied after the added variables, so a name both set and removed ends up
    // absent.
    removedVariables_ << name;
}

void ProgramRun::skipLeakCheck()
{
    // Set by the sanitizer run's test preset only.
    const QString options = qEnvironmentVariable("ASAN_OPTIONS");
    // With ASAN_OPTIONS unset nothing changes; otherwise the existing options are kept and the
    // leak option appended.
    if (!options.isEmpty())
        setEnvironmentVariable(QStringLiteral("ASAN_OPTIONS"), options + QStringLiteral(":detect_leaks=0"));
}

void ProgramRun::setWorkingDirectory(const QString &directory)
{
    process_.setWorkingDirectory(directory);
}

void ProgramRun::prepareSandbox()
{
    // sandbox_ is a QTemporaryDir, so all of this is deleted with the object.
    const QDir dir(sandbox_.path());
    dir.mkpath(QStringLiteral("bin"));
    dir.mkpath(QStringLiteral("openers"));
    dir.mkpath(QStringLiteral("runtime"));
    // Owner-only access, as the XDG base directory rules require of XDG_RUNTIME_DIR.
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Only without a given executable is the built program copied in; the stored choice file then
    // lies beside the copy and belongs to this run.
    if (executable_.isEmpty()) {
        executable_ = dir.filePath(QStringLiteral("bin/VovovUvudi"));
        QFile::copy(QStringLiteral(PROGRAM_PATH), executable_);
    }
    // NAME=VALUE exactly as an entry of /proc/<pid>/environ reads, which is what helperProcesses
    // compares against.
    marker_ = QLatin1String(runMarker) + QLatin1Char('=') + sandbox_.path();

    // The shell's own environment as it was given to it, before the shell adds anything.
    const QByteArray record = "#!/bin/sh\necho \"$0 $*\" >> '"
                              + dir.filePath(QStringLiteral("external-starts")).toUtf8() + "'\ncat /proc/$$/environ > '"
                              + dir.filePath(QStringLiteral("opener-environment")).toUtf8() + "'\n";
    // Each opener is the same script: it appends its own path and arguments to external-starts and
    // overwrites opener-environment with its environment, so only the last opener's environment
    // remains.
    for (const char *name : desktopOpeners) {
        QFile opener(dir.filePath(QStringLiteral("openers/") + QLatin1String(name)));
        opener.open(QIODevice::WriteOnly);
        opener.write(record);
        opener.close();
        // Without the execute bit the PATH lookup would skip the scripts.
        opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
    }
}

QProcessEnvironment ProgramRun::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program turns the engine's sandbox off itself; this variable would only make the engine say so.
    env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    // Proxy variables are dropped so neither the program nor the openers inherit the test
    // machine's proxy settings.
    for (const char *proxy : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        env.remove(QLatin1String(proxy));
    const QDir dir(sandbox_.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    // Putting the openers first means a name such as xdg-open resolves to the recording script
    // before any real one.
    env.insert(QStringLiteral("PATH"),
               dir.filePath(QStringLiteral("openers")) + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("BROWSER"), dir.filePath(QStringLiteral("openers/browser")));
    // Its value is the sandbox path, which makes it equal to marker_.
    env.insert(QLatin1String(runMarker), sandbox_.path());
    // The test's own settings come last, so they can override everything above, PATH and
    // XDG_RUNTIME_DIR included.
    env.insert(extraEnvironment_);
    for (const QString &name : removedVariables_)
        env.remove(name);
    return env;
}

void ProgramRun::expectStandardError(const QString &pattern)
{
    // Anchored, so the expression must cover the whole line: "foo" does not accept "foo bar".
    expectedErrors_ << QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

QStringList ProgramRun::startEnvironment() const
{
    QStringList variables = environment().toStringList();
    // Sorted so comparisons do not depend on the environment's internal order.
    variables.sort();
    return variables;
}

QString ProgramRun::devToolsSwitch()
{
    // Recorded so pages() knows which port to ask; each start with the switch takes a fresh one.
    devToolsPort_ = TestServer::closedPort();
    return QStringLiteral("--remote-debugging-port=%1").arg(devToolsPort_);
}

bool ProgramRun::launch(const QString &program, const QStringList &arguments)
{
    // The environment is built here, so setters only count when called before the start; false
    // when the program does not start within 10 s.
    process_.setProcessEnvironment(environment());
    process_.start(program, arguments);
    return process_.waitForStarted(10000);
}

bool ProgramRun::start(const QStringList &arguments)
{
    // The switch goes after the caller's arguments.
    return launch(executable_, arguments + QStringList{devToolsSwitch()});
}

bool ProgramRun::startWithoutDevTools(const QStringList &arguments)
{
    return launch(executable_, arguments);
}

// In the script $0 is the executable, $1 the octal format, which printf turns back into the raw
// bytes, and $2 the DevTools switch; "--" stops a format that begins with '-' from being read as
// an option.
bool ProgramRun::startWithRawAddress(const QByteArray &address)
{
    // The shell execs the program, which keeps the process id.
    return launch(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral(R"sh(exec "$0" "$(printf -- "$1")" "$2")sh"), executable_,
                   printfFormat(address), devToolsSwitch()});
}

QString ProgramRun::findTopLevel(const QString &title) const
{
    // By _NET_WM_NAME, which holds the title as UTF-8. WM_NAME is in the
    // program's locale encoding; in a locale that is not installed it is
    // mangled, and xdotool's --name does not find a Chinese title.
    const QByteArray wanted = "_NET_WM_NAME = \"" + title.toUtf8() + '"';
    // xprop with -notype prints the property as NAME = "value", which is compared whole after
    // trimming; the first window in topLevelWindows order that matches wins.
    for (const QString &window : topLevelWindows()) {
        QByteArray output;
        runTool(QStringLiteral("xprop"),
                {QStringLiteral("-id"), window, QStringLiteral("-notype"), QStringLiteral("_NET_WM_NAME")}, &output);
        if (output.trimmed() == wanted)
            return window;
    }
    return QString();
}

QString ProgramRun::waitForDialog(int timeoutMs)
{
    const bool ended = spinUntil(
        [this] {
            // The dialog is found by the program's title; the wait also ends when the program has
            // exited, and dialog_ is then empty.
            dialog_ = findTopLevel(QStringLiteral("VovovUvudi"));
            return !dialog_.isEmpty() || process_.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return ended ? dialog_ : QString();
}

QStringList ProgramRun::topLevelWindows() const
{
    // Without a window manager they are the root window's children. A window
    // manager puts each window it manages into a frame of its own and lists them
    // on the root window; windows it leaves alone (menus) stay the root's children.
    QByteArray output;
    // Depth 1 limits the search to the root window's direct children, the layout without a window
    // manager.
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--maxdepth"), QStringLiteral("1"),
             QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid())},
            &output);
    QStringList windows = lines(output);
    QByteArray list;
    runTool(QStringLiteral("xprop"),
            {QStringLiteral("-root"), QStringLiteral("-notype"), QStringLiteral("_NET_CLIENT_LIST")}, &list);
    // Without a window manager the root has no client list, so the direct children are the whole
    // answer.
    const int hash = list.indexOf('#');
    if (hash < 0)
        return windows;
    QStringList managed;
    for (const QByteArray &id : list.mid(hash + 1).split(','))
        managed << QString::number(id.trimmed().toULongLong(nullptr, 16));
    // An unbounded search also finds clients reparented into frames; only those in the client list
    // and not yet found are added.
    runTool(
        QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid())},
        &output);
    for (const QString &window : lines(output)) {
        if (managed.contains(window) && !windows.contains(window))
            windows << window;
    }
    return windows;
}

QString ProgramRun::waitForWindow(const QString &title, int timeoutMs) const
{
    QString window;
    // The assignment inside the predicate keeps the last id found for the return.
    return spinUntil([&] { return !(window = findTopLevel(title)).isEmpty(); }, timeoutMs) ? window : QString();
}

bool ProgramRun::pressKeys(const QStringList &keys) const
{
    // --clearmodifiers releases modifiers that are held at the time, so they do not change the
    // keys sent.
    return runTool(QStringLiteral("xdotool"),
                   QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + keys)
           == 0;
}

bool ProgramRun::typeText(const QString &text) const
{
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--clearmodifiers"), text}) == 0;
}

QString ProgramRun::windowTree(const QString &window) const
{
    QByteArray output;
    runTool(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"), window}, &output);
    // Only the lines of windows, which name their place; the header counts time-dependent things.
    QStringList windows;
    for (const QString &line : lines(output)) {
        // In -tree output only window lines begin with "0x" once their indentation is removed.
        if (line.trimmed().startsWith(QLatin1String("0x")))
            windows << line.trimmed();
    }
    return windows.join(QLatin1Char('\n'));
}

QList<ProgramRun::Page> ProgramRun::pages()
{
    // Asked without blocking: the endpoint answers only while both event loops run.
    QScopedPointer<QNetworkReply> reply(
        network_.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json").arg(devToolsPort_)))));
    // spinUntil keeps the event loop running so the reply can finish; after 5 s it is aborted, and
    // QScopedPointer deletes it on every path.
    if (!spinUntil([&reply] { return reply->isFinished(); }, 5000)) {
        reply->abort();
        return {};
    }
    QList<Page> pages;
    // A body that is not a JSON array gives an empty array, hence no pages; targets whose type is
    // not "page" are skipped.
    const QJsonArray targets = QJsonDocument::fromJson(reply->readAll()).array();
    for (const QJsonValue &target : targets) {
        const QJsonObject object = target.toObject();
        if (object.value(QStringLiteral("type")).toString() == QLatin1String("page"))
            pages << Page{object.value(QStringLiteral("url")).toString(),
                          object.value(QStringLiteral("title")).toString()};
    }
    return pages;
}

QStringList ProgramRun::pageUrls()
{
    QStringList urls;
    for (const Page &page : pages())
        urls << page.url;
    return urls;
}

QString ProgramRun::contactPanelControl(bool checkBox) const
{
    // The copy-link button and the check box under it form the right-most column.
    QList<ChildWindow> children = childWindows(dialog_);
    // Rightmost column first, top to bottom within it: children at (700,20), (700,60) and (10,5)
    // sort in that order, so index 0 is the copy button and index 1 the check box; value() gives
    // an empty id when a child is missing.
    std::sort(children.begin(), children.end(), [](const ChildWindow &a, const ChildWindow &b) {
        return a.geometry.x() != b.geometry.x() ? a.geometry.x() > b.geometry.x() : a.geometry.y() < b.geometry.y();
    });
    return children.value(checkBox ? 1 : 0).id;
}

QString ProgramRun::useCopyButton(int boundMs, const QString &boxTitle)
{
    QElapsedTimer clock;
    clock.start();
    // The clock starts before the click, so the failure text reports the real time since it.
    if (!click(contactPanelControl(false)))
        return QStringLiteral("could not click the copy button");
    QString box;
    if (!spinUntil([&] { return !(box = findTopLevel(boxTitle)).isEmpty(); }, boundMs))
        return QStringLiteral("no confirmation box %1 ms after clicking the copy button").arg(clock.elapsed());
    // The close tool gets the box's id; the wait that follows uses spinUntil's default bound.
    if (runTool(QStringLiteral(XCLOSE_PATH), {box}) != 0)
        return QStringLiteral("could not ask the confirmation box to close");
    if (!spinUntil([&] { return findTopLevel(boxTitle).isEmpty(); }))
        return QStringLiteral("the confirmation box did not close");
    return QString();
}

QString ProgramRun::storedChoiceFile() const
{
    // Beside the executable, which is the sandbox copy unless one was given.
    return QFileInfo(executable_).dir().filePath(QStringLiteral("whetherToPush.ini"));
}

bool ProgramRun::storedChoice() const
{
    QFile file(storedChoiceFile());
    // A missing or unreadable file counts as not set.
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("VideoActivePopup=true");
}

bool ProgramRun::clickCheckBox() const
{
    return click(contactPanelControl(true));
}

QString ProgramRun::contactPicture() const
{
    // The pictures in the row under the browser area, left to right: LINE, QQ, telephone, WeChat.
    QList<ChildWindow> children = childWindows(dialog_);
    // The browser area is taken to be the child with the largest area.
    const auto area =
        std::max_element(children.begin(), children.end(), [](const ChildWindow &a, const ChildWindow &b) {
            return a.geometry.width() * a.geometry.height() < b.geometry.width() * b.geometry.height();
        });
    if (area == children.end())
        return QString();
    // QRect::bottom() is top + height - 1: for an area at y 0 with height 400 it is 399, so a
    // picture whose top is 400 stays and the area itself, top 0, is removed.
    const int rowTop = area->geometry.bottom();
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [rowTop](const ChildWindow &child) { return child.geometry.top() < rowTop; }),
                   children.end());
    std::sort(children.begin(), children.end(),
              [](const ChildWindow &a, const ChildWindow &b) { return a.geometry.x() < b.geometry.x(); });
    // The second from the left; an empty id when fewer than two remain.
    return children.value(1).id;
}

QString ProgramRun::useContactLink(int boundMs)
{
    const QString picture = contactPicture();
    if (picture.isEmpty())
        return QStringLiteral("no QQ picture");
    // The picture is centred in its label, near the top.
    const QList<ChildWindow> siblings = childWindows(dialog_);
    const auto label = std::find_if(siblings.begin(), siblings.end(),
                                    [&picture](const ChildWindow &child) { return child.id == picture; });
    // Half the label's width and 60 px down, then success once external-starts has any content.
    if (!click(picture, label->geometry.width() / 2, 60))
        return QStringLiteral("could not click the QQ picture");
    if (!spinUntil([this] { return !externalStarts().isEmpty(); }, boundMs))
        return QStringLiteral("no desktop opener started %1 ms after the click").arg(boundMs);
    return QString();
}

QString ProgramRun::useCheckBox(int boundMs)
{
    // Compared against the state before the click, so a flip in either direction passes.
    const bool before = storedChoice();
    QElapsedTimer clock;
    clock.start();
    if (!clickCheckBox())
        return QStringLiteral("could not click the check box");
    if (!spinUntil([&] { return storedChoice() != before; }, boundMs))
        return QStringLiteral("the stored choice did not change %1 ms after the click").arg(clock.elapsed());
    return QString();
}

QString ProgramRun::browserWindow() const
{
    // The child of the browser area, which is the dialog's largest child.
    const QList<ChildWindow> children = childWindows(dialog_);
    const auto area =
        std::max_element(children.begin(), children.end(), [](const ChildWindow &a, const ChildWindow &b) {
            return a.geometry.width() * a.geometry.height() < b.geometry.width() * b.geometry.height();
        });
    // The area's first child in stacking order; empty when the dialog or the area has no children.
    return area == children.end() ? QString() : childWindows(area->id).value(0).id;
}

bool ProgramRun::clickIntoPage(int x, int y, int button)
{
    return click(browserWindow(), x, y, button);
}

QStringList ProgramRun::windowsInPage() const
{
    QStringList windows;
    const QString browser = browserWindow();
    if (!browser.isEmpty()) {
        for (const ChildWindow &child : childWindows(browser))
            windows << child.id;
    }
    return windows;
}

QImage ProgramRun::browserImage() const
{
    QByteArray png;
    const QString window = browserWindow();
    // import writes a PNG to stdout ("png:-"); no window or a failing tool gives a null image.
    if (window.isEmpty()
        || runTool(QStringLiteral("import"), {QStringLiteral("-window"), window, QStringLiteral("png:-")}, &png) != 0)
        return QImage();
    return QImage::fromData(png, "PNG");
}

QImage ProgramRun::screenImage() const
{
    QByteArray png;
    if (runTool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")},
                &png)
        != 0)
        return QImage();
    return QImage::fromData(png, "PNG");
}

QString ProgramRun::browserWindowName() const
{
    QByteArray name;
    const QString window = browserWindow();
    if (window.isEmpty() || runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}, &name) != 0)
        return QString();
    // trimmed drops the newline xdotool prints after the name.
    return QString::fromUtf8(name).trimmed();
}

QList<qint64> ProgramRun::helperProcesses() const
{
    QList<qint64> helpers;
    const QByteArray entry = marker_.toUtf8();
    // Every numeric /proc entry is a process; the program itself is skipped by pid, and an environ
    // that cannot be opened counts as no match.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : entries) {
        bool isPid = false;
        const qint64 id = name.toLongLong(&isPid);
        if (!isPid || id == pid())
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(id));
        // The marker must be a whole NUL-separated entry, so the program's descendants match, the
        // fake openers among them while they run.
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(entry))
            helpers << id;
    }
    return helpers;
}

QList<qint64> ProgramRun::renderers() const
{
    const QList<qint64> helpers = helperProcesses();
    QList<qint64> found;
    for (const qint64 helper : helpers) {
        // A helper is a renderer when its parent is also a helper, which leaves out the helpers
        // the program started directly.
        if (helpers.contains(parentOf(helper)))
            found << helper;
    }
    return found;
}

QByteArray ProgramRun::externalStarts() const
{
    QFile record(QDir(sandbox_.path()).filePath(QStringLiteral("external-starts")));
    // No file means no opener ran.
    return record.open(QIODevice::ReadOnly) ? record.readAll() : QByteArray();
}

QStringList ProgramRun::openerEnvironment() const
{
    QFile record(QDir(sandbox_.path()).filePath(QStringLiteral("opener-environment")));
    if (!record.open(QIODevice::ReadOnly))
        return {};
    QStringList variables;
    // environ entries are NUL-separated and end in a NUL, whose empty piece is dropped.
    for (const QByteArray &variable : record.readAll().split('\0')) {
        if (!variable.isEmpty())
            variables << QString::fromLocal8Bit(variable);
    }
    variables.sort();
    return variables;
}

bool ProgramRun::requestClose()
{
    // Stamped before the close tool runs, so closeToExitMs includes the tool's own time; the
    // finished handler reads this.
    closeRequestedAt_ = QDateTime::currentMSecsSinceEpoch();
    return runTool(QStringLiteral(XCLOSE_PATH), {dialog_}) == 0;
}

QByteArray ProgramRun::standardError()
{
    // Adds bytes that arrived without the readyRead handler having run yet.
    stderr_ += process_.readAllStandardError();
    return stderr_;
}

QString ProgramRun::checkCleanExit(int boundMs)
{
    QStringList faults;
    // A program still running after boundMs is killed and reported; otherwise a crash is reported
    // before the exit code, which is only checked for a normal exit.
    if (!spinUntil([this] { return process_.state() == QProcess::NotRunning; }, boundMs)) {
        faults << QStringLiteral("still running %1 ms after the close request").arg(boundMs);
        process_.kill();
        process_.waitForFinished(5000);
    } else if (process_.exitStatus() != QProcess::NormalExit) {
        faults << QStringLiteral("crashed");
    } else if (process_.exitCode() != 0) {
        faults << QStringLiteral("exit code %1").arg(process_.exitCode());
    }
    // The engine's notice that the DevTools switch was followed is expected.
    for (const QString &line : lines(standardError())) {
        // Apart from the two DevTools notices and lines matching an expected pattern, each stderr
        // line becomes a fault, cut to 300 characters.
        if (!line.startsWith(QLatin1String("DevTools listening on ws://127.0.0.1:"))
            && !line.startsWith(QLatin1String("Remote debugging server started successfully."))
            && std::none_of(expectedErrors_.begin(), expectedErrors_.end(),
                            [&line](const QRegularExpression &expected) { return expected.match(line).hasMatch(); }))
            faults << QStringLiteral("stderr: ") + line.left(300);
    }
    // Helpers notice the end of the program on their own; give them a moment.
    if (!spinUntil([this] { return helperProcesses().isEmpty(); }, 5000)) {
        for (const qint64 helper : helperProcesses()) {
            // cmdline is NUL-separated, so the NULs become spaces and the text is cut to 200
            // characters; a process that ended meanwhile gives empty text.
            QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(helper));
            commandLine.open(QIODevice::ReadOnly);
            faults << QStringLiteral("left running: %1 %2")
                          .arg(helper)
                          .arg(QString::fromLocal8Bit(commandLine.readAll().replace('\0', ' ').left(200)));
        }
    }
    // Faults are joined with "; "; an empty string means every check passed.
    return faults.join(QLatin1String("; "));
}

QString ProgramRun::closeCleanly(int boundMs)
{
    // The exit is not checked when the close request itself failed.
    if (!requestClose())
        return QStringLiteral("could not ask the dialog to close");
    return checkCleanExit(boundMs);
}

QByteArray dataAddressContent(const QString &address)
{
    // Everything after the first comma is the content, and a header ending in ";base64" decides
    // the decoding: "data:text/plain;base64,aGk=" gives "hi" and "data:,a%20b" gives "a b".
    const int comma = address.indexOf(QLatin1Char(','));
    if (!address.startsWith(QLatin1String("data:")) || comma < 0)
        return QByteArray();
    const QByteArray content = QByteArray::fromPercentEncoding(address.mid(comma + 1).toLatin1());
    return address.leftRef(comma).endsWith(QLatin1String(";base64")) ? QByteArray::fromBase64(content) : content;
}
