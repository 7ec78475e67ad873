#pragma once

#include <QByteArray>

namespace engine {

// The engine is told its switches and Qt its rendering choices through
// environment variables, and the engine adds some of its own while it starts;
// every program started later (a link's desktop opener) would inherit them.
// Once they have been read, the user's environment is put back: the variables
// set for the engine get the user's values again, and variables added since
// the copy was taken go. A value the program itself changes meanwhile stays.
class UserEnvironment {
public:
    // Keeps a copy of the environment as it is now; call it before anything is
    // changed, and again before a later step of the engine's start.
    static void remember();
    // Sets the variable for the engine, to be given the user's value back.
    static void setForEngine(const char *name, const QByteArray &value);
    // Puts the user's environment back.
    static void restore();
};

}  // namespace engine
