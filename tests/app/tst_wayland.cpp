// The built program on a Wayland desktop: a Wayland compositor (weston) in a
// window of an X server of the test's own, with or without the compositor's X
// server for X11 programs (XWayland), started the ways desktops start Qt
// programs. What the compositor shows is compared by its pixels.

#include <QtTest>

#include "processrun.h"
#include "programrun.h"
#include "spin.h"
#include "testmain.h"
#include "testserver.h"

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 960;
// The page's colour, found nowhere else on the compositor's screen.
const QRgb kPageColour = qRgb(0x2e, 0x7d, 0x32);
// The browser area when the dialog has its own size.
constexpr int kAreaWidth = 900;
constexpr int kAreaHeight = 600;
constexpr int kPointerPixels = 32 * 32;

// Where the page is on the screen: the box around the pixels of its colour, and how many there are.
struct PageOnScreen {
    QRect box;
    int pixels = 0;
};

PageOnScreen pageOn(const QImage &screen)
{
    PageOnScreen page;
    for (int y = 0; y < screen.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            if ((line[x] & RGB_MASK) == (kPageColour & RGB_MASK)) {
                page.box |= QRect(x, y, 1, 1);
                ++page.pixels;
            }
        }
    }
    return page;
}

// Weston in an Xvfb of its own, with XWayland. Everything it started goes with it.
class NestedWeston {
public:
    ~NestedWeston()
    {
        for (QProcess *process : {&weston_, &xvfb_}) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(5000);
        }
    }

    // Empty when the compositor and its X server run; otherwise why not.
    QString start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("Xwayland")).isEmpty())
            return QStringLiteral("weston or Xwayland is not installed (scripts/setup.sh installs them)");
        xvfb_.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("%1x%2x24").arg(kScreenWidth).arg(kScreenHeight)});
        if (!spinUntil([this] { return xvfb_.canReadLine() || xvfb_.state() == QProcess::NotRunning; }, 10000)
            || !xvfb_.canReadLine())
            return QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(xvfb_.readAllStandardError());
        hostDisplay_ = QLatin1Char(':') + QString::fromLatin1(xvfb_.readLine().trimmed());

        QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), hostDisplay_);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        weston_.setProcessEnvironment(environment);
        weston_.setProcessChannelMode(QProcess::MergedChannels);
        weston_.start(QStringLiteral("weston"),
                      {QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--socket=wayland-test"),
                       QStringLiteral("--xwayland"), QStringLiteral("--idle-time=0"),
                       QStringLiteral("--width=%1").arg(kScreenWidth),
                       QStringLiteral("--height=%1").arg(kScreenHeight)});
        static const QRegularExpression xServer(QStringLiteral("xserver listening on display (:\\d+)"));
        const bool started = spinUntil(
            [this] {
                log_ += weston_.readAll();
                xwaylandDisplay_ = xServer.match(QString::fromLocal8Bit(log_)).captured(1);
                return (!xwaylandDisplay_.isEmpty() && QFile::exists(waylandSocket()))
                       || weston_.state() == QProcess::NotRunning;
            },
            20000);
        if (!started || weston_.state() == QProcess::NotRunning)
            return QStringLiteral("weston did not start: ") + QString::fromLocal8Bit(log_.right(1500));
        return QString();
    }

    // Where Wayland programs reach it (a path works whatever their XDG_RUNTIME_DIR).
    QString waylandSocket() const { return dir_.filePath(QStringLiteral("wayland-test")); }
    QString xwaylandDisplay() const { return xwaylandDisplay_; }

    QImage screenshot() const
    {
        const ProcessRun shot = ProcessRun::of(QStringLiteral("import"),
                                               {QStringLiteral("-display"), hostDisplay_, QStringLiteral("-window"),
                                                QStringLiteral("root"), QStringLiteral("png:-")},
                                               QProcessEnvironment::systemEnvironment(), 10000);
        return QImage::fromData(shot.output, "PNG");
    }

    // The windows of the XWayland server named so, one id a line.
    QByteArray xwaylandWindows(const QString &name) const
    {
        return ProcessRun::of(
                   QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--name"), QLatin1Char('^') + name + QLatin1Char('$')},
                   xwaylandEnvironment(), 10000)
            .output;
    }

private:
    QProcessEnvironment xwaylandEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), xwaylandDisplay_);
        return environment;
    }

    QTemporaryDir dir_;
    QProcess xvfb_;
    QProcess weston_;
    QByteArray log_;
    QString hostDisplay_;
    QString xwaylandDisplay_;
};

}  // namespace

class WaylandTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pageShows_data();
    void pageShows();

private:
    TestServer server_;
    int runs_ = 0;
};

void WaylandTest::initTestCase()
{
    QVERIFY(server_.start());
}

void WaylandTest::pageShows_data()
{
    QTest::addColumn<QString>("platform");  // QT_QPA_PLATFORM; null: not set
    QTest::addColumn<bool>("xServer");
    QTest::addColumn<bool>("onX11");
    QTest::addColumn<bool>("lateFrames");

    QTest::newRow("Wayland asked of every program, XWayland there")
        << QStringLiteral("wayland") << true << true << false;
    QTest::newRow("Wayland session, XWayland there") << QString() << true << true << false;
    QTest::newRow("Wayland without an X server") << QStringLiteral("wayland") << false << false << false;
    // The toolkit takes a window whose frame is late for one not shown; a
    // loaded machine's frames are late at times, here every one is.
    QTest::newRow("Wayland without an X server, frames late") << QStringLiteral("wayland") << false << false << true;
}

// The page fills the browser area of a dialog at its own size, on X11 wherever
// an X server answers; the user's platform is what the program's helpers get;
// the page's window.close() ends the program cleanly.
void WaylandTest::pageShows()
{
    QFETCH(QString, platform);
    QFETCH(bool, xServer);
    QFETCH(bool, onX11);
    QFETCH(bool, lateFrames);

    NestedWeston weston;
    const QString problem = weston.start();
    if (!problem.isEmpty())
        QSKIP(qPrintable(problem));

    ProgramRun run;
    run.setEnvironmentVariable(QStringLiteral("WAYLAND_DISPLAY"), weston.waylandSocket());
    run.setEnvironmentVariable(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    if (platform.isNull())
        run.removeEnvironmentVariable(QStringLiteral("QT_QPA_PLATFORM"));
    else
        run.setEnvironmentVariable(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (lateFrames)
        run.setEnvironmentVariable(QStringLiteral("QT_WAYLAND_FRAME_CALLBACK_TIMEOUT"), QStringLiteral("1"));
    if (xServer)
        run.setEnvironmentVariable(QStringLiteral("DISPLAY"), weston.xwaylandDisplay());
    else
        run.removeEnvironmentVariable(QStringLiteral("DISPLAY"));
    // Without an X server the toolkit draws through Mesa's EGL, which unloads
    // its driver (swrast_dri.so) as the program ends; what the driver's own
    // data held then looks leaked, from a library the leak checker can no
    // longer name, so no suppression can single it out.
    if (!xServer)
        run.skipLeakCheck();
    // The page closes itself once the test serves its /close: the one way to
    // close that works the same with and without an X server.
    const QString page = QStringLiteral("/page%1").arg(++runs_);
    server_.setPage(page, "<title>Wayland</title><body style='margin:0;background:#2e7d32'><script>"
                          "setInterval(() => fetch(location.pathname + '/close').then(r => r.ok && window.close()),"
                          " 100)</script>");
    QVERIFY(run.start({server_.url(page).toString()}));
    QVERIFY2(spinUntil([&] { return run.pages().value(0).title == QLatin1String("Wayland"); }, 30000),
             run.standardError().constData());

    PageOnScreen shownPage;
    const bool shown = spinUntil(
        [&] {
            shownPage = pageOn(weston.screenshot());
            return shownPage.pixels >= (kAreaWidth - 2) * (kAreaHeight - 2) - kPointerPixels;
        },
        20000);
    if (!shown)
        weston.screenshot().save(QDir::temp().filePath(
            QStringLiteral("tst_wayland-%1.png").arg(QString::fromUtf8(QTest::currentDataTag()))));
    QVERIFY2(shown, qPrintable(QStringLiteral("%1 pixels of the page's colour in %2x%3+%4+%5 (a screenshot is in %6)")
                                   .arg(shownPage.pixels)
                                   .arg(shownPage.box.width())
                                   .arg(shownPage.box.height())
                                   .arg(shownPage.box.x())
                                   .arg(shownPage.box.y())
                                   .arg(QDir::tempPath())));
    // One rectangle, the size of the browser area; the compositor's pointer may hide a little of it.
    QVERIFY(shownPage.pixels >= shownPage.box.width() * shownPage.box.height() - kPointerPixels);
    QVERIFY2(qAbs(shownPage.box.width() - kAreaWidth) <= 2 && qAbs(shownPage.box.height() - kAreaHeight) <= 2,
             qPrintable(QStringLiteral("%1x%2").arg(shownPage.box.width()).arg(shownPage.box.height())));
    QCOMPARE(!weston.xwaylandWindows(QStringLiteral("VovovUvudi")).isEmpty(), onX11);

    // The user's own choice of platform, not the program's, reaches what the program starts.
    const QList<qint64> helpers = run.helperProcesses();
    QVERIFY(!helpers.isEmpty());
    QFile environ(QStringLiteral("/proc/%1/environ").arg(helpers.first()));
    QVERIFY(environ.open(QIODevice::ReadOnly));
    const QList<QByteArray> variables = environ.readAll().split('\0');
    const auto given = std::find_if(variables.begin(), variables.end(),
                                    [](const QByteArray &variable) { return variable.startsWith("QT_QPA_PLATFORM="); });
    QCOMPARE(given == variables.end() ? QString() : QString::fromLocal8Bit(given->mid(16)), platform);

    server_.setPage(page + QStringLiteral("/close"), "closing");
    QCOMPARE(run.checkCleanExit(20000), QString());
}

TEST_GUILESS_MAIN(WaylandTest)
#include "tst_wayland.moc"
