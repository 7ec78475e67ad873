#include "fetch_folder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The folder of this process while it exists, for the process's end: plain
// memory, which the exit handlers can still read.
std::string g_current;

void removeAtExit()
{
    if (!g_current.empty())
        QDir(QString::fromStdString(g_current)).removeRecursively();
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
    folder_ = std::move(folder);
    static const bool registered = std::atexit(removeAtExit) == 0;
    Q_UNUSED(registered)
    g_current = folder_->path().toStdString();
    return folder_->path();
}

void FetchFolder::release()
{
    if (!folder_)
        return;
    g_current.clear();
    folder_.reset();
    close(lock_);
    lock_ = -1;
}

}  // namespace engine
