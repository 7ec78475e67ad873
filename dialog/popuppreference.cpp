#include "popuppreference.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

namespace {

const QLatin1String key("VideoActivePopup");
const char *const fileName = "/whetherToPush.ini";
// The setting needs 33 bytes. A file far larger holds something else, and
// reading or rewriting all of it would hold the dialog up.
const qint64 largestFile = 64 * 1024;
// Writers that share the file hold its lock for milliseconds; a lock held
// longer belongs to a stuck program or another machine.
const int lockWaitMs = 400;
const qint64 largestLock = 4096;

// The first `size` bytes of the file at path, empty when there is none. False
// when something is there that cannot be read: reading a FIFO or a device
// would wait or never end, so only a regular file is opened.
bool readHead(const QString &path, qint64 size, QByteArray *text)
{
    text->clear();
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    *text = file.read(size);
    return true;
}

// Hands `use` settings holding the given INI text and returns their text
// afterwards; null when that fails. QSettings works on files, and on the real
// one it would wait without end for a lock held by someone else and answer
// from its cache of files it has read, so it gets a private copy.
template <typename Use>
QByteArray throughSettings(const QByteArray &text, Use use)
{
    const QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/whetherToPush-XXXXXX"));
    if (!scratch.isValid())
        return QByteArray();
    QFile copy(scratch.filePath(QStringLiteral("copy.ini")));
    if (!copy.open(QIODevice::WriteOnly) || copy.write(text) != text.size() || !copy.flush())
        return QByteArray();
    copy.close();
    {
        QSettings settings(copy.fileName(), QSettings::IniFormat);
        use(settings);
        settings.sync();
        // A FormatError stays from reading garbage, also after a good write.
        if (settings.status() == QSettings::AccessError)
            return QByteArray();
    }
    if (!copy.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray result = copy.readAll();
    return result.isNull() ? QByteArray("") : result;
}

// Why a write to path would be refused, as far as can be told without
// writing; empty when nothing stands in its way.
QString foreseenRefusal(const QString &path)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.path());
    if (folder.exists() && !folder.isWritable())
        return QStringLiteral("its folder is read-only");
    if (file.exists() && !file.isFile())
        return QStringLiteral("something other than a file is in its place");
    if (file.exists() && !file.isWritable())
        return QStringLiteral("the file is read-only");
    if (file.size() > largestFile)
        return QStringLiteral("the file is larger than the setting can need");
    // A lock file holds three short lines, which a waiting writer reads; a
    // FIFO would hold it there, a huge file fill its memory.
    const QFileInfo lock(path + QStringLiteral(".lock"));
    if (lock.exists() && (!lock.isFile() || lock.size() > largestLock))
        return QStringLiteral("something other than a lock file is in the place of its lock");
    return QString();
}

// Sets the key in the file at path, keeping the rest of it, as QSettings
// does, and under the lock QSettings takes. Returns why the file did not
// take it; empty once the new text reads back from the disk.
QString store(const QString &path, bool value)
{
    const QString refusal = foreseenRefusal(path);
    if (!refusal.isEmpty())
        return refusal;
    if (!QDir().mkpath(QFileInfo(path).path()))
        return QStringLiteral("its folder cannot be made");
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(lockWaitMs))
        return lock.error() == QLockFile::LockFailedError ? QStringLiteral("another program holds its lock")
                                                          : QStringLiteral("its lock cannot be made");
    QByteArray old;
    if (!readHead(path, largestFile + 1, &old))
        return QStringLiteral("the file cannot be read");
    if (old.size() > largestFile)
        return QStringLiteral("the file is larger than the setting can need");
    const QByteArray text = throughSettings(old, [value](QSettings &settings) { settings.setValue(key, value); });
    if (text.isNull())
        return QStringLiteral("no private copy could be made in %1").arg(QDir::tempPath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return file.errorString();
    QByteArray onDisk;
    if (!readHead(path, text.size() + 1, &onDisk) || onDisk != text)
        return QStringLiteral("it reads back otherwise");
    return QString();
}

}  // namespace

PopupPreference::PopupPreference(const QString &besideProgram, const QString &inUserConfig)
    : m_besideProgram(besideProgram)
    , m_inUserConfig(inUserConfig)
{}

PopupPreference PopupPreference::ofThisProgram()
{
    // The XDG rules ignore a relative XDG_CONFIG_HOME; QStandardPaths takes it.
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation);
    const QString programFolder =
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).mid(configHome.size());
    const QString base = QDir::isAbsolutePath(configHome) ? configHome : QDir::homePath() + QStringLiteral("/.config");
    return PopupPreference(QCoreApplication::applicationDirPath() + QLatin1String(fileName),
                           base + programFolder + QLatin1String(fileName));
}

PopupPreference::Stored PopupPreference::read() const
{
    const QFileInfo beside(m_besideProgram);
    const QFileInfo config(m_inUserConfig);
    QString file;
    if (!config.isFile())
        file = beside.isFile() ? m_besideProgram : QString();
    else if (!beside.isFile() || !foreseenRefusal(m_besideProgram).isEmpty())
        file = m_inUserConfig;
    else
        file = config.lastModified() > beside.lastModified() ? m_inUserConfig : m_besideProgram;

    QByteArray head;
    if (file.isEmpty() || !readHead(file, largestFile + 1, &head))
        return {false, file};
    // Whole lines only.
    if (head.size() > largestFile) {
        head.truncate(largestFile);
        head.truncate(head.lastIndexOf('\n') + 1);
    }
    bool value = false;
    throughSettings(head, [&value](QSettings &settings) { value = settings.value(key, QVariant()).toBool(); });
    return {value, file};
}

bool PopupPreference::write(int checkState, QString *why) const
{
    if (checkState != Qt::Checked && checkState != Qt::Unchecked)
        return true;
    QStringList refusals;
    for (const QString &path : {m_besideProgram, m_inUserConfig}) {
        const QString refusal = store(path, checkState == Qt::Checked);
        if (refusal.isEmpty())
            return true;
        refusals << path + QStringLiteral(": ") + refusal;
    }
    if (why)
        *why = refusals.join(QStringLiteral("; "));
    return false;
}

void PopupPreference::rewrite(const Stored &stored) const
{
    if (stored.value && !stored.file.isEmpty())
        store(stored.file, true);
}
