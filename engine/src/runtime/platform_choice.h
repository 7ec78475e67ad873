#pragma once

#include <QByteArray>
#include <functional>

namespace engine {

// A page's window lives inside a window of the program's. The X11 platform
// shows such a window anywhere; under a Wayland compositor only what sits
// directly in a top-level window shows. So where the toolkit would run on
// Wayland but an X server answers too (XWayland, the usual case on a Wayland
// desktop), the program runs on X11, whatever the desktop asked of every Qt
// program; without an X server it stays on Wayland.
class PlatformChoice {
public:
    // What the toolkit makes its own choice from.
    struct Session {
        QByteArray platform;     // QT_QPA_PLATFORM: one platform, or several tried in turn (';')
        QByteArray sessionType;  // XDG_SESSION_TYPE
    };
    static Session current();
    // Whether the toolkit tries Wayland first.
    static bool prefersWayland(const Session &session);
    // The platform the program is to run on; empty for the toolkit's own choice.
    // The X server is asked only where it matters.
    static QByteArray choose(const Session &session, const std::function<bool()> &xServerAnswers);
    // Whether the X server that DISPLAY names accepts this user. The
    // connection stays open until releaseXServer(): an X server resets when
    // its last client leaves, and would turn the toolkit away meanwhile.
    static bool xServerAnswers();
    static void releaseXServer();
    // Makes the choice for the toolkit before the application object exists;
    // the user's own value goes back with the rest of the user's environment.
    static void apply();
};

}  // namespace engine
