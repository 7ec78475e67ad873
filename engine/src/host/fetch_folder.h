#pragma once

#include <QString>
#include <memory>

class QTemporaryDir;

namespace engine {

// The private folder downloads are fetched into before they go where the user
// chose. It exists only while a download runs: made for the first, removed
// after the last, and at the process's end however it ends (also when the
// window system goes away and a library ends the process at once). A running
// program holds a lock inside its folder; a folder without a live holder is
// what a killed run left, and the next start removes it.
class FetchFolder {
public:
    FetchFolder();
    ~FetchFolder();

    // Removes what killed runs of this program left in the temporary folder:
    // only the user's own folders under the program's name that no running
    // copy holds.
    static void removeLeftovers();

    // The folder, made now if there is none; empty when it cannot be made.
    QString acquire();
    // Removes it with what it holds.
    void release();

private:
    std::unique_ptr<QTemporaryDir> folder_;
    int lock_ = -1;
    // Closed, the folder's janitor removes it (see the .cpp).
    int janitor_ = -1;
};

}  // namespace engine
