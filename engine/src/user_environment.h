#pragma once

namespace engine {

// The process environment the user started the program with. The engine is
// told its switches and Qt its rendering choices through environment
// variables, which every program started later (a link's desktop opener)
// would inherit: once they have been read, the user's own environment is put
// back.
class UserEnvironment {
public:
    // Keeps a copy of the environment as it is now; call it before anything is changed.
    static void remember();
    // Puts the remembered environment back: variables added since go, changed
    // ones get their old values.
    static void restore();
};

}  // namespace engine
