#include "runtime/runtime.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QtWebEngine/QQuickWebEngineProfile>
#include <QtWebEngine/qtwebengineglobal.h>
#include <algorithm>

#include "api/logging_settings.h"
#include "cef_logging.h"
#include "cef_task.h"
#include "host/downloads.h"
#include "host/host_window.h"
#include "host/modeless_questions.h"
#include "page/browser_impl.h"
#include "runtime/certificate_store.h"
#include "runtime/platform_choice.h"
#include "runtime/shutdown_signals.h"
#include "runtime/unavailable_notice.h"
#include "runtime/user_environment.h"
#include "views/window_impl.h"

// Resources of a static library must be registered by name, outside any namespace.
static void initEngineResources()
{
    Q_INIT_RESOURCE(engine);
}

namespace engine {
namespace {

// How long a shutdown waits for the engine to delete its drop-down lists; they
// go within milliseconds unless a page's process hangs.
constexpr int kEngineWindowsWaitMs = 1000;

enum class State { NotStarted, Running, ShutDown };
State g_state = State::NotStarted;
Runtime *g_runtime = nullptr;

// Without a GPU, OpenGL here is Mesa's software rasterizer: loading and starting
// it costs more time and memory, and tearing it down more time, than Qt Quick's
// and the engine's own software paths that are used when Qt offers no OpenGL.
bool openGlIsSoftwareOnly()
{
    const QStringList devices = QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System);
    return devices.isEmpty() && !QFileInfo::exists(QStringLiteral("/dev/nvidiactl"));
}

const QUrl kPageView(QStringLiteral("qrc:/engine/BrowserView.qml"));

// The web engine must be set up before the application object exists, and
// Qt Quick must not write its QML and shader caches under the home directory.
// The variables set here are read when the application object picks its
// platform, at the toolkit's first use of OpenGL (the OpenGL choice) and at
// the QML engine's first compile (the cache switch); the user's environment
// is back once the runtime has started.
void prepareBeforeApplication()
{
    UserEnvironment::remember();
    PlatformChoice::apply();
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    UserEnvironment::setForEngine("QML_DISABLE_DISK_CACHE", "1");
    // On Wayland the engine has no software path of its own: it shares the toolkit's OpenGL.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION") && openGlIsSoftwareOnly()
        && !PlatformChoice::prefersWayland(PlatformChoice::current())) {
        UserEnvironment::setForEngine("QT_XCB_GL_INTEGRATION", "none");
        return;  // nothing to share without OpenGL; initialize() would only warn
    }
    QtWebEngine::initialize();
}
Q_CONSTRUCTOR_FUNCTION(prepareBeforeApplication)

QString g_failure = QStringLiteral("the web engine was not started");

// The engine aborts the whole process when its helper or data files are missing,
// so look for them first. What is missing, or nothing.
QString missingEnginePart()
{
    QString helper = qEnvironmentVariable("QTWEBENGINE_PROCESS_PATH");
    if (helper.isEmpty())
        helper = QLibraryInfo::location(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
    const QFileInfo helperInfo(helper);
    if (!helperInfo.isFile() || !helperInfo.isExecutable())
        return QStringLiteral("its helper program %1 is missing").arg(helper);
    QString resources = qEnvironmentVariable("QTWEBENGINE_RESOURCES_PATH");
    if (resources.isEmpty())
        resources = QLibraryInfo::location(QLibraryInfo::DataPath) + QStringLiteral("/resources");
    const QString pak = resources + QStringLiteral("/qtwebengine_resources.pak");
    if (!QFileInfo(pak).isFile())
        return QStringLiteral("its resource file %1 is missing").arg(pak);
    return QString();
}

// The switches the engine sees. Argument 1 is the program's page address and is
// never a switch, whatever it looks like; switches after it reach the engine.
QByteArray engineSwitches(const CefSettings &settings)
{
    QStringList switches;
    if (settings.no_sandbox)
        switches << QStringLiteral("--no-sandbox");
    if (settings.log_severity == LOGSEVERITY_DISABLE)
        switches << QStringLiteral("--disable-logging") << QStringLiteral("--log-level=3");
    if (!settings.command_line_args_disabled) {
        const QStringList args = QCoreApplication::arguments();
        for (int i = 2; i < args.size(); ++i) {
            if (args.at(i) == QLatin1String("--"))
                break;
            // Blanks would split a switch in two on its way to the engine.
            if (args.at(i).startsWith(QLatin1Char('-')) && !args.at(i).contains(QLatin1Char(' ')))
                switches << args.at(i);
        }
    }
    return switches.join(QLatin1Char(' ')).toLocal8Bit();
}

// The mark of the page script's pop-up reports: secret to this run, so that a
// page cannot write one itself.
QString newPopupReportMark()
{
    const quint64 secret[2] = {QRandomGenerator::system()->generate64(), QRandomGenerator::system()->generate64()};
    return QStringLiteral("\u2063pop-up request %1 ")
        .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(secret), sizeof secret).toHex()));
}

// The schemes a page's script may open a window on, besides its own: the page
// script and the page view both check them.
const QStringList kOpenableSchemes = {QStringLiteral("http"),      QStringLiteral("https"), QStringLiteral("ftp"),
                                      QStringLiteral("data"),      QStringLiteral("blob"),  QStringLiteral("about"),
                                      QStringLiteral("javascript")};

// The page script, carrying the mark and the schemes.
QString popupScript(const QString &mark)
{
    QFile file(QStringLiteral(":/engine/popup_requests.js"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll())
        .replace(QLatin1String("@POP_UP_REPORT@"), mark)
        .replace(QLatin1String("@OPENABLE_SCHEMES@"), kOpenableSchemes.join(QLatin1Char(' ')));
}

}  // namespace

Runtime *Runtime::instance()
{
    return g_runtime;
}

QString Runtime::failure()
{
    return g_failure;
}

bool Runtime::start(const CefSettings &settings)
{
    if (g_state != State::NotStarted || !QCoreApplication::instance() || !CefCurrentlyOn(TID_UI))
        return false;
    cef_set_log_min_severity(settings.log_severity);
    const bool started = launch(settings);
    // The toolkit makes its OpenGL choice on first use, which may be the first
    // window the program makes: made now, while the variable set for it is there.
    QOpenGLContext::supportsThreadedOpenGL();
    // The variables set for the toolkit have been read; the engine's own are
    // set again for the time it takes to start (startEngine).
    UserEnvironment::restore();
    PlatformChoice::releaseXServer();
    if (!started) {
        const QByteArray message = "The web engine is not available: " + g_failure.toUtf8();
        cef_log(__FILE__, __LINE__, LOGGING_ERROR, message.constData());
    }
    return started;
}

bool Runtime::launch(const CefSettings &settings)
{
    g_failure = missingEnginePart();
    if (!g_failure.isEmpty())
        return false;
    if (settings.log_severity == LOGSEVERITY_DISABLE)
        QLoggingCategory::setFilterRules(QStringLiteral("js=false\nqt.webengine*=false"));
    auto *runtime = new Runtime(settings);
    // Compiled before the engine starts, so that a broken installation of the
    // engine's QML module is found here and not by every page view.
    QQmlComponent pageView(runtime->qml_, kPageView);
    if (!pageView.isReady()) {
        const QList<QQmlError> errors = pageView.errors();
        g_failure = QStringLiteral("its page view cannot be made: %1")
                        .arg(errors.isEmpty() ? pageView.errorString() : errors.first().toString());
        delete runtime;
        return false;
    }
    g_runtime = runtime;
    g_state = State::Running;
    return true;
}

void Runtime::shutdown()
{
    if (g_state != State::Running)
        return;
    delete g_runtime;
    g_runtime = nullptr;
    g_state = State::ShutDown;
}

void Runtime::releaseEngineWindow(QWindow *window)
{
    window->hide();
    window->setParent(nullptr);
    if (g_runtime)
        g_runtime->releasedEngineWindows_ << window;
}

Runtime::Runtime(const CefSettings &settings) : settings_(settings)
{
    initEngineResources();
    qml_ = new QQmlEngine(this);
    if (canShowWidgets())
        QCoreApplication::instance()->installEventFilter(new ModelessQuestions(this));
    new ShutdownSignals(this);
}

// The web engine itself (its profile, and with it its helper processes) starts
// with the first page view, not with the runtime: that keeps the GUI thread
// busy for tens of milliseconds, which the program's window does not wait for.
void Runtime::startEngine()
{
    if (profile_)
        return;
    // What the program has done to its environment since the runtime started
    // stays; only what the engine sets and adds while it starts is given back.
    UserEnvironment::remember();
    UserEnvironment::setForEngine("QTWEBENGINE_CHROMIUM_FLAGS", engineSwitches(settings_));
    profile_ = new QQuickWebEngineProfile(this);
    const CefString cachePath = settings_.cache_path.empty() ? settings_.root_cache_path : settings_.cache_path;
    if (!cachePath.empty()) {
        const QString path = QString::fromStdString(cachePath.ToString());
        profile_->setStorageName(QStringLiteral("Default"));
        profile_->setPersistentStoragePath(path);
        profile_->setCachePath(path);
        profile_->setOffTheRecord(false);
    }
    new Downloads(profile_, this);
    qml_->rootContext()->setContextProperty(QStringLiteral("engineProfile"), profile_);
    const QString mark = newPopupReportMark();
    qml_->rootContext()->setContextProperty(QStringLiteral("popupReport"), mark);
    qml_->rootContext()->setContextProperty(QStringLiteral("popupScript"), popupScript(mark));
    qml_->rootContext()->setContextProperty(QStringLiteral("openableSchemes"), kOpenableSchemes);
    UserEnvironment::restore();
    // Before any page loads: while the store opens, HOME names nothing, and a
    // page's download would be offered a folder under it.
    QQuickView *view = createPageView();
    if (view)
        CertificateStore::openInMemory(view);
    delete view;
}

Runtime::~Runtime()
{
    // Every view must be gone while the profile and the application object still exist.
    while (!windows_.empty())
        CefRefPtr<WindowImpl>(windows_.back())->destroyNow();
    while (!browsers_.empty())
        CefRefPtr<BrowserImpl>(browsers_.back())->closeNow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    waitForEngineWindows();
    delete qml_;
    delete profile_;
}

// The engine deletes a closed page's drop-down list only after the page's process
// has answered, from the event loop. Without a loop turn that happens after the
// application object is gone, and crashes.
void Runtime::waitForEngineWindows()
{
    releasedEngineWindows_.removeAll(nullptr);
    if (releasedEngineWindows_.isEmpty())
        return;
    QEventLoop loop;
    int left = releasedEngineWindows_.size();
    for (const QPointer<QWindow> &window : qAsConst(releasedEngineWindows_)) {
        connect(window, &QObject::destroyed, &loop, [&loop, &left] {
            if (--left == 0)
                loop.quit();
        });
    }
    QTimer::singleShot(kEngineWindowsWaitMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

QQuickView *Runtime::createPageView()
{
    startEngine();
    auto *view = new QQuickView(qml_, nullptr);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(kPageView);
    if (view->status() != QQuickView::Ready || !view->rootObject()) {
        delete view;
        return nullptr;
    }
    return view;
}

void Runtime::add(BrowserImpl *browser)
{
    browsers_.emplace_back(browser);
}

void Runtime::remove(BrowserImpl *browser)
{
    browsers_.erase(std::remove(browsers_.begin(), browsers_.end(), CefRefPtr<BrowserImpl>(browser)), browsers_.end());
}

void Runtime::add(WindowImpl *window)
{
    windows_.emplace_back(window);
}

void Runtime::remove(WindowImpl *window)
{
    windows_.erase(std::remove(windows_.begin(), windows_.end(), CefRefPtr<WindowImpl>(window)), windows_.end());
}

}  // namespace engine
