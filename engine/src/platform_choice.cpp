/*
 * Chooses the X11 platform plugin for the engine when the toolkit would start it on Wayland and an
 * X server answers, and otherwise leaves the toolkit's choice alone. apply reads the environment,
 * probes the server and sets the engine's variable.
 */
#include "platform_choice.h"

#include <QList>
#include <xcb/xcb.h>

#include "user_environment.h"

namespace engine {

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
    // The probe runs only when Wayland would be chosen, as && stops early.
    if (prefersWayland(session) && xServerAnswers())
        return QByteArrayLiteral("xcb");
    return QByteArray();
}

bool PlatformChoice::xServerAnswers()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

void PlatformChoice::apply()
{
    const QByteArray platform = choose(current(), xServerAnswers);
    if (!platform.isEmpty())
        UserEnvironment::setForEngine("QT_QPA_PLATFORM", platform);
}

}  // namespace engine
