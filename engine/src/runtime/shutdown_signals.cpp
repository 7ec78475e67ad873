#include "runtime/shutdown_signals.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace engine {
namespace {

const int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// A signal handler may do next to nothing: it writes a byte that the event loop reads.
int g_pipe[2] = {-1, -1};

void onSignalHandler(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
    errno = saved;
}

void handleWith(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        sigaction(signal, &action, nullptr);
}

}  // namespace

ShutdownSignals::ShutdownSignals(QObject *parent) : QObject(parent)
{
    if (g_pipe[0] >= 0 || pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ShutdownSignals::onSignal);
    handleWith(onSignalHandler);
}

ShutdownSignals::~ShutdownSignals()
{
    if (!notifier_)
        return;
    handleWith(SIG_DFL);
    delete notifier_;
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void ShutdownSignals::onSignal()
{
    char bytes[16];
    while (read(g_pipe[0], bytes, sizeof bytes) > 0) {}
    // The program's own windows, as their close buttons do; what stands over
    // them goes with them.
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (window->isVisible() && !window->transientParent() && window->type() != Qt::Popup)
            window->close();
    }
    // A program with no window left to close ends here.
    const bool open = std::any_of(windows.begin(), windows.end(), [](QWindow *window) { return window->isVisible(); });
    if (!open)
        QCoreApplication::quit();
}

}  // namespace engine
