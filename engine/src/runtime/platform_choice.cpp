#include "runtime/platform_choice.h"

#include <QList>
#include <chrono>
#include <thread>
#include <xcb/xcb.h>

#include "runtime/user_environment.h"

namespace engine {
namespace {

// An X server whose last client leaves resets, and turns new clients away
// meanwhile: the connection that found it stays until the toolkit has its own.
xcb_connection_t *g_connection = nullptr;
constexpr int kAttempts = 3;
constexpr std::chrono::milliseconds kResetWait(50);

}  // namespace

PlatformChoice::Session PlatformChoice::current()
{
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE")};
}

bool PlatformChoice::prefersWayland(const Session &session)
{
    // The toolkit's order: the variable, else the session's kind, else X11.
    if (!session.platform.isEmpty())
        return session.platform.split(';').first().trimmed().startsWith("wayland");
    return session.sessionType == "wayland";
}

QByteArray PlatformChoice::choose(const Session &session, const std::function<bool()> &xServerAnswers)
{
    if (prefersWayland(session) && xServerAnswers())
        return QByteArrayLiteral("xcb");
    return QByteArray();
}

bool PlatformChoice::xServerAnswers()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(kResetWait);
        xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection) == 0) {
            releaseXServer();
            g_connection = connection;
            return true;
        }
        xcb_disconnect(connection);
    }
    return false;
}

void PlatformChoice::releaseXServer()
{
    if (g_connection)
        xcb_disconnect(g_connection);
    g_connection = nullptr;
}

void PlatformChoice::apply()
{
    const QByteArray platform = choose(current(), xServerAnswers);
    if (!platform.isEmpty())
        UserEnvironment::setForEngine("QT_QPA_PLATFORM", platform);
}

}  // namespace engine
