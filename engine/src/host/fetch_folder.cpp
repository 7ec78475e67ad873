#include "host/fetch_folder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace engine {
namespace {

const char kLockName[] = ".lock";
// A folder without a lock is one of a run that was killed while it was made,
// or one of a version without locks; younger ones may be being made now.
constexpr qint64 kUnlockedAgeSecs = 60;

QString prefix()
{
    return QCoreApplication::applicationName() + QLatin1Char('-');
}

// Starts a janitor for the folder: a shell, outside this process, that waits
// until its input closes, which happens when this process releases the folder
// or ends, however it ends (killed, crashed, ended by a library when the
// window system goes), and then removes the folder. Gives the input's end to
// close; -1 when no janitor could be started.
int startJanitor(const QString &folder)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 3);
    QByteArray path = QFile::encodeName(folder);
    // Left to run on its own (the shell that starts it ends at once), so that
    // this process has no child to wait for.
    char shell[] = "sh", command[] = "-c", script[] = "{ cat <&3 >/dev/null; rm -rf -- \"$0\"; } 3<&3 & exit 0";
    char *arguments[] = {shell, command, script, path.data(), nullptr};
    pid_t starter = -1;
    const int started = posix_spawn(&starter, "/bin/sh", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[0]);
    if (started != 0) {
        close(ends[1]);
        return -1;
    }
    waitpid(starter, nullptr, 0);
    return ends[1];
}

// Whether a live process holds the folder's lock; a folder without one counts
// as held while it is young.
bool isHeld(const QString &folder, const struct stat &info)
{
    const QByteArray lockPath = QFile::encodeName(QDir(folder).filePath(QLatin1String(kLockName)));
    const int lock = open(lockPath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0)
        return QDateTime::currentSecsSinceEpoch() - info.st_mtime < kUnlockedAgeSecs;
    const bool held = flock(lock, LOCK_EX | LOCK_NB) != 0;
    close(lock);
    return held;
}

}  // namespace

FetchFolder::FetchFolder() = default;

FetchFolder::~FetchFolder()
{
    release();
}

void FetchFolder::removeLeftovers()
{
    const QDir temporary(QDir::tempPath());
    const QRegularExpression name(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(prefix()) + QStringLiteral("[A-Za-z0-9]{6}")));
    const QStringList entries = temporary.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &entry : entries) {
        if (!name.match(entry).hasMatch())
            continue;
        const QString folder = temporary.filePath(entry);
        struct stat info = {};
        // Never through a link, never another user's.
        if (lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
            || info.st_uid != getuid() || isHeld(folder, info))
            continue;
        QDir(folder).removeRecursively();
    }
}

QString FetchFolder::acquire()
{
    if (folder_)
        return folder_->path();
    auto folder = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(prefix() + QStringLiteral("XXXXXX")));
    if (!folder->isValid())
        return QString();
    const QByteArray lockPath = QFile::encodeName(folder->filePath(QLatin1String(kLockName)));
    lock_ = open(lockPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock_ < 0 || flock(lock_, LOCK_EX | LOCK_NB) != 0) {
        if (lock_ >= 0)
            close(lock_);
        lock_ = -1;
        return QString();
    }
    janitor_ = startJanitor(folder->path());
    folder_ = std::move(folder);
    return folder_->path();
}

void FetchFolder::release()
{
    if (!folder_)
        return;
    folder_.reset();
    close(lock_);
    lock_ = -1;
    if (janitor_ >= 0)
        close(janitor_);
    janitor_ = -1;
}

}  // namespace engine
