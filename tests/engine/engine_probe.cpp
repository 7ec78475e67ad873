// Runs the engine in a process of its own and tells on stdout, one key=value
// per line, what happened: how a start ends, what a shutdown does, which
// switches reached the engine. Driven by tst_engine_process.
//
// Environment: PROBE_URL (page to show), PROBE_TITLE (the page's title, which
// tells it has loaded; the probe then reports the address shown), PROBE_CLICK=1 (then click into the page),
// PROBE_HOLD=1 (then wait for a line on stdin before shutting down). It also
// tells how many processes the engine had started when the host window was
// first drawn.

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QWidget>
#include <unistd.h>

#include "cef_app.h"
#include "cef_browser.h"
#include "probe.h"
#include "processes.h"
#include "qtwarnings.h"
#include "recordingclient.h"
#include "startengine.h"

namespace {

// Reports the browser's life as it happens.
class ProbeClient : public RecordingClient {
public:
    std::function<void(const QString &)> onTitle;

    void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString &title) override
    {
        RecordingClient::OnTitleChange(browser, title);
        report(QStringLiteral("title"), engine::toQString(title));
        onTitle(engine::toQString(title));
    }
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override
    {
        RecordingClient::OnBeforeClose(browser);
        report(QStringLiteral("beforeclose"));
    }
};

// Reports, at the window's first paint, how many processes the engine has started.
class FirstPaintReporter : public QObject {
public:
    explicit FirstPaintReporter(QWidget *window) : QObject(window) { window->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            report(QStringLiteral("helpers_at_first_paint"),
                   QString::number(childrenOf(QCoreApplication::applicationPid()).size()));
            watched->removeEventFilter(this);
        }
        return false;
    }
};

}  // namespace

int main(int argc, char *argv[])
{
    QtWarnings::watch();
    QApplication app(argc, argv);
    const bool started = startEngine();
    report(QStringLiteral("init"), started);

    QWidget host;
    host.resize(400, 300);
    new FirstPaintReporter(&host);
    host.show();
    CefRefPtr<ProbeClient> client(new ProbeClient);
    bool clicked = false;
    client->onTitle = [&](const QString &title) {
        if (title != qEnvironmentVariable("PROBE_TITLE"))
            return;
        report(QStringLiteral("url"), engine::toQString(client->created.first()->GetMainFrame()->GetURL()));
        if (qEnvironmentVariableIntValue("PROBE_CLICK") && !clicked) {
            clicked = true;
            const QString window = QString::number(client->created.first()->GetHost()->GetWindowHandle());
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("50"),
                               QStringLiteral("50"), QStringLiteral("click"), QStringLiteral("1")});
            report(QStringLiteral("clicked"));
        }
        if (qEnvironmentVariableIntValue("PROBE_HOLD"))
            report(QStringLiteral("ready"));
        else
            app.quit();
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    input.setEnabled(qEnvironmentVariableIntValue("PROBE_HOLD"));
    QObject::connect(&input, &QSocketNotifier::activated, &app, &QApplication::quit);

    if (started) {
        CefWindowInfo info;
        info.SetAsChild(host.winId(), RECT{0, 0, 400, 300});
        CefBrowserHost::CreateBrowser(info, client.get(), qgetenv("PROBE_URL").toStdString(), CefBrowserSettings(),
                                      nullptr, nullptr);
        app.exec();
    } else {
        app.processEvents();
        report(QStringLiteral("alive"));
    }

    QElapsedTimer shutdown;
    shutdown.start();
    CefShutdown();
    report(QStringLiteral("shutdown_ms"), QString::number(shutdown.elapsed()));
    client->forgetBrowsers();
    return QtWarnings::finish(0);
}
