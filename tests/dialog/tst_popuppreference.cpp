/*
 * Tests PopupPreference, which keeps the dialog's checkbox in an INI file beside the program and,
 * when that place refuses, in a file under the user's configuration directory. Each case gets a
 * fresh temporary folder; preference() builds a PopupPreference from m_beside and m_config, so
 * both reads and writes go there. put and mountFullDisk build obstacles, including read-only
 * modes, FIFOs, lock files, full tmpfs mounts and a zero file-size limit. cleanup undoes them in
 * order: it releases the held lock, detaches mounts, restores modes, then removes the folder.
 * initTestCase drops the capabilities that let root bypass modes, starts the engine once before
 * setting HOME, and installs a handler that counts the unsaved-choice warnings.
 */
#include "popuppreference.h"
#include "spin.h"
#include "testmain.h"
#include "videodialog.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QScopedPointer>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <csignal>
#include <cstring>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The base name used both in the case folders and in the program's real places.
const QString fileName = QStringLiteral("whetherToPush.ini");
// The exact text expected whenever true is written to an empty or single-section file.
const QByteArray storedTrue = "[General]\nVideoActivePopup=true\n";
const QByteArray storedFalse = "[General]\nVideoActivePopup=false\n";

// Identifies one version of the file: a rewrite replaces the file (new inode)
// and gives it the time of the write.
struct FileStamp {
    // False for a missing path; the other fields then stay 0, so two missing files compare equal.
    bool exists = false;
    ino_t inode = 0;
    qint64 mtimeNs = 0;

    // stat follows links, so a dangling link reads as missing.
    static FileStamp of(const QString &path)
    {
        FileStamp stamp;
        struct stat info;
        if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
            stamp.exists = true;
            stamp.inode = info.st_ino;
            // Nanoseconds, so two writes within one second still differ; 10 s plus 5 ns gives
            // 10000000005.
            stamp.mtimeNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        }
        return stamp;
    }
    bool operator==(const FileStamp &other) const
    {
        return exists == other.exists && inode == other.inode && mtimeNs == other.mtimeNs;
    }
    bool operator!=(const FileStamp &other) const { return !(*this == other); }
};

// Null content writes nothing.
void writeFile(const QString &path, const QByteArray &content)
{
    // QByteArray() is null and writes nothing; QByteArray("") is empty but not null and writes an
    // empty file.
    if (content.isNull())
        return;
    // Creates missing parent folders first.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    // Truncate, so shorter content leaves no tail of the old text.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
}

// Null unless a regular file is there (reading a FIFO would wait for a writer).
QByteArray textOf(const QString &path)
{
    // A missing path, a directory, a FIFO and a dangling link all give null.
    if (!QFileInfo(path).isFile())
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isFifo(const QString &path)
{
    struct stat info;
    // Follows links, like FileStamp::of.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// Root writes through file modes. Without the override capabilities this
// process meets read-only files and directories as any other user does.
bool dropPermissionOverride()
{
    // Version 3 of the header with pid 0 addresses the calling thread.
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    // CAP_DAC_OVERRIDE bypasses file write checks and CAP_DAC_READ_SEARCH bypasses read and search
    // checks; clearing them from all three sets means they cannot be raised again.
    const __u32 override = CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH);
    data[0].effective &= ~override;
    data[0].permitted &= ~override;
    data[0].inheritable &= ~override;
    return syscall(SYS_capset, &header, data) == 0;
}

void setWritable(const QString &dir, bool writable)
{
    // Both flags are cleared or set so the probe below sees the change.
    const QFileDevice::Permissions write = QFileDevice::WriteOwner | QFileDevice::WriteUser;
    const QFileDevice::Permissions current = QFile::permissions(dir);
    QVERIFY(QFile::setPermissions(dir, writable ? current | write : current & ~write));
    // The probe must open exactly when the folder is meant to be writable, so a process that still
    // bypasses modes fails here instead of passing cases vacuously.
    QVERIFY2(QFile(dir + QStringLiteral("/probe")).open(QIODevice::WriteOnly) == writable,
             "this process still writes through file modes");
    // Removed so the probe never counts as a stored file.
    QFile::remove(dir + QStringLiteral("/probe"));
}

// Where the stored choice is kept, or that it is kept nowhere.
enum class Place { BesideProgram, UserConfig, Nowhere };

// What stands in the way of the file beside the program, or of its stand-in.
enum class Obstacle {
    None,
    ReadOnlyFolder,
    ReadOnlyFile,
    // A directory stands at the file's own path.
    DirectoryAtPath,
    FifoAtPath,
    DanglingLink,   // a link into a folder that does not exist
    FolderIsAFile,  // e.g. HOME naming a file
    LockDirectory,  // a directory where the lock file goes
    LockFifo,
    HugeLock,     // 100 MB where the lock file goes
    LiveLock,     // the lock held by a running program
    ForeignLock,  // a fresh lock of another machine
    DeadLock,     // the lock of a program that ended without removing it
    HugeFile,     // 100 MB
    // The lock's path exceeds PATH_MAX while the file's path still fits.
    PathTooLongForLock,
    FullDisk,
    NoFileMayGrow,  // a full disk as a process limit, where a disk cannot be mounted
};

// The warnings of the dialog that a choice was not saved. The cases provoke
// them and count them, so they go no further: anywhere else they would be
// unexpected.
QStringList g_unsavedWarnings;
// Receives every message collectWarnings does not keep.
QtMessageHandler g_previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Only warnings containing this phrase are kept; everything else reaches the previous handler.
    if (type == QtWarningMsg && message.contains(QStringLiteral("could not be saved")))
        g_unsavedWarnings << message;
    else
        g_previousHandler(type, context, message);
}

// The text lblUnsaved must show once a change is lost.
const QString unsavedNotice = QStringLiteral("未能保存此选择，下次启动时不会记住。");

// Makes path's modification time `secondsAgo` seconds in the past.
void age(const QString &path, int secondsAgo)
{
    QFile file(path);
    // ReadWrite, since setFileTime needs the file open for writing.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
}

// While it lives, this process can write no byte to any file, as on a full
// disk: writes fail with EFBIG.
class NoFileMayGrow {
public:
    // SIGXFSZ is ignored first, so a write past the limit fails with EFBIG instead of ending the
    // process.
    NoFileMayGrow()
    {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        rlimit none = m_before;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    // Puts back the limit that held before construction.
    ~NoFileMayGrow() { ::setrlimit(RLIMIT_FSIZE, &m_before); }

private:
    rlimit m_before;
};

// A pid that no process has any more.
qint64 endedProcess()
{
    // waitForFinished reaps the child, so the returned pid belongs to no running process at that
    // moment.
    QProcess process;
    process.start(QStringLiteral("true"), QStringList());
    process.waitForStarted();
    const qint64 pid = process.processId();
    process.waitForFinished();
    return pid;
}

}  // namespace

// Both enums must be declared as metatypes to go through the data columns.
Q_DECLARE_METATYPE(Obstacle)
Q_DECLARE_METATYPE(Place)

class TestPopupPreference : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void storedValue_data();
    void storedValue();
    void twoPlaces_data();
    void twoPlaces();
    void refusedPlaces_data();
    void refusedPlaces();
    void toldUntilKeptAgain();
    void placesOfTheProgram_data();
    void placesOfTheProgram();

private:
    // A program directory and a configuration directory of the case's own.
    QString programDir() const { return m_dir->filePath(QStringLiteral("program")); }
    QString configDir() const { return m_dir->filePath(QStringLiteral("config/VovovUvudi")); }
    // Built anew on each call, so every read sees the files as they are on disk now.
    PopupPreference preference() const { return PopupPreference(m_beside, m_config); }
    QString fileAt(Place place) const { return place == Place::BesideProgram ? m_beside : m_config; }

    void put(Obstacle obstacle, const QString &file, const QByteArray &content);
    void mountFullDisk(const QString &dir, const QByteArray &content, const QString &file);

    // The places the program itself uses.
    static QString besideThisProgram() { return QCoreApplication::applicationDirPath() + QLatin1Char('/') + fileName; }
    QString inThisUsersConfig() const;
    static QString xdgFile()
    {
        return QStringLiteral("xdg/%1/whetherToPush.ini").arg(QCoreApplication::applicationName());
    }
    void clearThisProgramsPlaces();

    // Lives for the whole run; HOME points here between cases.
    QTemporaryDir m_home;
    QString m_startFolder;
    // Replaced in init and reset in cleanup, which deletes every file a case made.
    QScopedPointer<QTemporaryDir> m_dir;
    // refusedPlaces may move this into a very long folder.
    QString m_beside;
    QString m_config;
    // Detached in cleanup before m_dir is reset and its folders are deleted.
    QStringList m_mounts;
    // Given write permission back in cleanup.
    QStringList m_readOnly;
    // Released first in cleanup, before the folder holding its lock is removed.
    QScopedPointer<QLockFile> m_heldLock;
};

void TestPopupPreference::initTestCase()
{
    // Must come first, so every later read-only check holds even when the tests run as root.
    QVERIFY(dropPermissionOverride());
    QVERIFY(m_home.isValid());
    // The first dialog starts the engine, which then puts back the environment
    // the process started with; HOME is set after that.
    const QString unused = m_home.filePath(QStringLiteral("unused.ini"));
    {
        // Both paths point under m_home, so this start touches none of the program's real places.
        VideoDialog first(nullptr, QString(), PopupPreference(unused, unused));
    }
    // The program's stand-in file goes to this user's configuration directory,
    // which follows HOME.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    // Unset so the configuration directory follows HOME alone.
    qunsetenv("XDG_CONFIG_HOME");
    // Kept so cleanup can return after placesOfTheProgram changes the current folder.
    m_startFolder = QDir::currentPath();
    // Installed once for the run; the previous handler is kept for every other message.
    g_previousHandler = qInstallMessageHandler(collectWarnings);
}

void TestPopupPreference::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // Only the program folder is made; the configuration folder appears only when something writes
    // there.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("program")));
    m_beside = m_dir->filePath(QStringLiteral("program/") + fileName);
    m_config = configDir() + QLatin1Char('/') + fileName;
    g_unsavedWarnings.clear();
    // Also clears the program's real places, which placesOfTheProgram writes.
    clearThisProgramsPlaces();
}

void TestPopupPreference::cleanup()
{
    m_heldLock.reset();
    for (const QString &dir : qAsConst(m_mounts))
        QCOMPARE(::umount2(QFile::encodeName(dir).constData(), MNT_DETACH), 0);
    m_mounts.clear();
    for (const QString &path : qAsConst(m_readOnly))
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    m_readOnly.clear();
    // twoPlaces may leave the program folder read-only.
    setWritable(programDir(), true);
    m_dir.reset();
    // placesOfTheProgram may point HOME at a file or set XDG_CONFIG_HOME.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qunsetenv("XDG_CONFIG_HOME");
    QVERIFY(QDir::setCurrent(m_startFolder));
    clearThisProgramsPlaces();
}

QString TestPopupPreference::inThisUsersConfig() const
{
    // Built from m_home, not from the HOME variable, so it names the run's home even while HOME
    // points elsewhere.
    return m_home.path() + QStringLiteral("/.config/") + QCoreApplication::applicationName() + QLatin1Char('/')
           + fileName;
}

void TestPopupPreference::clearThisProgramsPlaces()
{
    // Made writable first, so the file beside the executable can be removed.
    setWritable(QCoreApplication::applicationDirPath(), true);
    for (const QString &path : {besideThisProgram(), inThisUsersConfig(), m_home.filePath(xdgFile())}) {
        if (QFile::exists(path))
            QVERIFY(QFile::remove(path));
    }
}

void TestPopupPreference::storedValue_data()
{
    QTest::addColumn<QByteArray>("content");  // null: no file
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("writtenAtStart");
    QTest::addColumn<QByteArray>("whenTicked");
    QTest::addColumn<QByteArray>("whenUnticked");

    // 4096 bytes, the same on every run.
    QByteArray garbage(4096, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 37 + 11) & 0xff);

    // Columns: file text, box state read, whether start rewrites the file, and the text after
    // ticking and after unticking.
    QTest::newRow("no file") << QByteArray() << false << false << storedTrue << storedFalse;
    // A stored true is rewritten at start with the same text, so only its stamp changes.
    QTest::newRow("true") << storedTrue << true << true << storedTrue << storedFalse;
    QTest::newRow("false") << storedFalse << false << false << storedTrue << storedFalse;
    QTest::newRow("empty value") << QByteArray("[General]\nVideoActivePopup=\n") << false << false << storedTrue
                                 << storedFalse;
    // "1" and "yes" read as true, while "FALSE" reads as false.
    QTest::newRow("1") << QByteArray("[General]\nVideoActivePopup=1\n") << true << true << storedTrue << storedFalse;
    QTest::newRow("yes") << QByteArray("[General]\nVideoActivePopup=yes\n") << true << true << storedTrue
                         << storedFalse;
    QTest::newRow("FALSE") << QByteArray("[General]\nVideoActivePopup=FALSE\n") << false << false << storedTrue
                           << storedFalse;
    // A key before any section counts as part of General.
    QTest::newRow("before any section") << QByteArray("VideoActivePopup=true\n") << true << true << storedTrue
                                        << storedFalse;
    // The key under another section is ignored; writes put General first and keep the other
    // section.
    QTest::newRow("only in another section")
        << QByteArray("[Other]\nVideoActivePopup=true\n") << false << false
        << QByteArray("[General]\nVideoActivePopup=true\n\n[Other]\nVideoActivePopup=true\n")
        << QByteArray("[General]\nVideoActivePopup=false\n\n[Other]\nVideoActivePopup=true\n");
    // Written files come out sorted: General before Other, and keys by byte value, so "Zeta"
    // precedes "foo".
    QTest::newRow("other sections and keys")
        << QByteArray("[Other]\nfoo=bar\nZeta=1\n[General]\nAlpha=x\nVideoActivePopup=false\n") << false << false
        << QByteArray("[General]\nAlpha=x\nVideoActivePopup=true\n\n[Other]\nZeta=1\nfoo=bar\n")
        << QByteArray("[General]\nAlpha=x\nVideoActivePopup=false\n\n[Other]\nZeta=1\nfoo=bar\n");
    // An unreadable file reads as false and is replaced whole by the first write.
    QTest::newRow("binary garbage") << garbage << false << false << storedTrue << storedFalse;
    // The garbage is dropped on the first write, while the later sections survive.
    QTest::newRow("garbage before a true key")
        << garbage + "\n[General]\nVideoActivePopup=true\n[Other]\nk=v\n"
        << true << true << QByteArray("[General]\nVideoActivePopup=true\n\n[Other]\nk=v\n")
        << QByteArray("[General]\nVideoActivePopup=false\n\n[Other]\nk=v\n");
}

// The file beside a writable program directory: how its text reads, and what
// the box writes, once at start and once per change.
void TestPopupPreference::storedValue()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, checked);
    QFETCH(bool, writtenAtStart);
    QFETCH(QByteArray, whenTicked);
    QFETCH(QByteArray, whenUnticked);

    writeFile(m_beside, content);
    // Taken before the dialog exists, so a rewrite during construction shows up.
    const FileStamp beforeStart = FileStamp::of(m_beside);

    VideoDialog dialog(nullptr, QString(), preference());
    auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("checkBox"));
    QVERIFY(box);
    QCOMPARE(box->isChecked(), checked);
    // The rewrite happens in the constructor, before the dialog is shown.
    if (writtenAtStart) {
        QVERIFY(FileStamp::of(m_beside) != beforeStart);
        QCOMPARE(textOf(m_beside), whenTicked);
    } else {
        QVERIFY(FileStamp::of(m_beside) == beforeStart);
    }

    // Each change is on disk when the click returns.
    dialog.show();
    QVERIFY(spinUntilExposed(dialog.windowHandle()));
    // Four clicks alternate the state: when checked is false, changes 1 and 3 tick the box and 2
    // and 4 untick it.
    for (int change = 1; change <= 4; ++change) {
        const FileStamp before = FileStamp::of(m_beside);
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(box->isChecked(), change % 2 ? !checked : checked);
        // The stamp must change on each click, so a click that leaves the file untouched fails
        // even when the text would match.
        QVERIFY(FileStamp::of(m_beside) != before);
        QCOMPARE(textOf(m_beside), box->isChecked() ? whenTicked : whenUnticked);
    }
    // With the program folder writable, nothing may spill into the configuration or leave a lock
    // behind.
    QVERIFY(!QFileInfo::exists(m_config));
    QVERIFY(!QFileInfo::exists(m_beside + QStringLiteral(".lock")));
    // The notice label is not created at all while every change is saved.
    QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("lblUnsaved")));
    QCOMPARE(g_unsavedWarnings, QStringList());
}

void TestPopupPreference::twoPlaces_data()
{
    QTest::addColumn<bool>("programDirWritable");
    QTest::addColumn<QByteArray>("besideProgram");  // null: no file
    QTest::addColumn<QByteArray>("inUserConfig");   // null: no file
    QTest::addColumn<Place>("writtenLast");         // of two files, the one with the later time
    QTest::addColumn<bool>("checked");
    QTest::addColumn<Place>("rewrittenAtStart");
    QTest::addColumn<Place>("written");  // the file the box writes

    const QByteArray none;
    const Place beside = Place::BesideProgram;
    const Place config = Place::UserConfig;
    const Place nowhere = Place::Nowhere;
    QTest::newRow("writable, beside the program") << true << storedTrue << none << beside << true << beside << beside;
    // Nothing is put beside the program until the user changes the box.
    QTest::newRow("writable, only in the configuration, true")
        << true << none << storedTrue << config << true << config << beside;
    QTest::newRow("writable, only in the configuration, false")
        << true << none << storedFalse << config << false << nowhere << beside;
    // With both files present, the later one decides: here the file beside the program and its
    // false.
    QTest::newRow("writable, in both, beside the program later")
        << true << storedFalse << storedTrue << beside << false << nowhere << beside;
    QTest::newRow("writable, in both, the configuration later (a write the program's file refused)")
        << true << storedFalse << storedTrue << config << true << config << beside;
    // With nothing stored and the program folder read-only, the box starts unticked and writes go
    // to the configuration.
    QTest::newRow("read-only, no file") << false << none << none << beside << false << nowhere << config;
    QTest::newRow("read-only, in the configuration, true")
        << false << none << storedTrue << config << true << config << config;
    QTest::newRow("read-only, in the configuration, false")
        << false << none << storedFalse << config << false << nowhere << config;
    QTest::newRow("read-only, only beside the program, true")
        << false << storedTrue << none << beside << true << nowhere << config;
    QTest::newRow("read-only, only beside the program, false, other sections")
        << false << storedFalse + "\n[Other]\nk=v\n"
        << none << beside << false << nowhere << config;
    // With the program folder read-only, the configuration decides even though the file beside the
    // program is newer.
    QTest::newRow("read-only, in both: the configuration counts")
        << false << storedTrue << storedFalse << beside << false << nowhere << config;
}

// Which file is read and which is written, and the rewrite at start of a
// stored true, into the file it was read from and nowhere else.
void TestPopupPreference::twoPlaces()
{
    QFETCH(bool, programDirWritable);
    QFETCH(QByteArray, besideProgram);
    QFETCH(QByteArray, inUserConfig);
    QFETCH(Place, writtenLast);
    QFETCH(bool, checked);
    QFETCH(Place, rewrittenAtStart);
    QFETCH(Place, written);

    writeFile(m_beside, besideProgram);
    writeFile(m_config, inUserConfig);
    // The file that is not the later one is aged 60 s; writtenLast = UserConfig ages the file
    // beside the program.
    if (QFileInfo::exists(m_beside) && QFileInfo::exists(m_config))
        age(fileAt(writtenLast == Place::BesideProgram ? Place::UserConfig : Place::BesideProgram), 60);
    // After the writes, so the files exist before the folder may turn read-only.
    setWritable(programDir(), programDirWritable);
    QMap<Place, FileStamp> stamps;
    QMap<Place, QByteArray> texts;
    // Snapshots of both places, to prove later that only the intended file changed.
    for (Place place : {Place::BesideProgram, Place::UserConfig}) {
        stamps[place] = FileStamp::of(fileAt(place));
        texts[place] = textOf(fileAt(place));
    }

    VideoDialog dialog(nullptr, QString(), preference());
    auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("checkBox"));
    QCOMPARE(box->isChecked(), checked);
    for (Place place : {Place::BesideProgram, Place::UserConfig}) {
        // The rewritten place must hold storedTrue; its snapshot is refreshed so the click checks
        // compare against the state after start.
        if (place == rewrittenAtStart) {
            QVERIFY(FileStamp::of(fileAt(place)) != stamps[place]);
            QCOMPARE(textOf(fileAt(place)), storedTrue);
            stamps[place] = FileStamp::of(fileAt(place));
            texts[place] = textOf(fileAt(place));
        } else {
            QVERIFY(FileStamp::of(fileAt(place)) == stamps[place]);
        }
    }

    dialog.show();
    QVERIFY(spinUntilExposed(dialog.windowHandle()));
    // The place the box must not write during the clicks.
    const Place other = written == Place::BesideProgram ? Place::UserConfig : Place::BesideProgram;
    for (int change = 1; change <= 2; ++change) {
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(textOf(fileAt(written)), box->isChecked() ? storedTrue : storedFalse);
        QVERIFY(FileStamp::of(fileAt(other)) == stamps[other]);
        QCOMPARE(textOf(fileAt(other)), texts[other]);
        // What the next start reads.
        QCOMPARE(preference().read().value, box->isChecked());
    }
    QCOMPARE(g_unsavedWarnings, QStringList());
}

void TestPopupPreference::put(Obstacle obstacle, const QString &file, const QByteArray &content)
{
    // The lock sits beside the file, named after it with ".lock".
    const QString folder = QFileInfo(file).path();
    const QString lock = file + QStringLiteral(".lock");
    // The disk is mounted over the folder, so the file is written inside the mount.
    if (obstacle == Obstacle::FullDisk) {
        mountFullDisk(folder, content, file);
        return;
    }
    if (obstacle == Obstacle::FolderIsAFile) {
        // Puts a file where the folder's parent should be: for m_config, the "config" folder under
        // m_dir becomes a file.
        writeFile(QFileInfo(folder).path(), "not a folder");
        return;
    }
    QVERIFY(QDir().mkpath(folder));
    // These three need the path empty for their own entries.
    if (obstacle != Obstacle::DirectoryAtPath && obstacle != Obstacle::FifoAtPath && obstacle != Obstacle::DanglingLink)
        writeFile(file, content);
    switch (obstacle) {
    case Obstacle::None:
    case Obstacle::FolderIsAFile:
    case Obstacle::PathTooLongForLock:
    case Obstacle::FullDisk:
    case Obstacle::NoFileMayGrow: break;
    case Obstacle::ReadOnlyFolder:
        setWritable(folder, false);
        m_readOnly << folder;
        break;
    case Obstacle::ReadOnlyFile:
        // Read-only for owner and group; the append probe below proves writes are refused.
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        QVERIFY2(!QFile(file).open(QIODevice::Append), "this process still writes through file modes");
        break;
    case Obstacle::DirectoryAtPath: QVERIFY(QDir().mkdir(file)); break;
    case Obstacle::FifoAtPath: QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0644), 0); break;
    // The relative target resolves against the file's folder, where "missing" does not exist.
    case Obstacle::DanglingLink: QVERIFY(QFile::link(QStringLiteral("missing/") + fileName, file)); break;
    case Obstacle::LockDirectory: QVERIFY(QDir().mkdir(lock)); break;
    case Obstacle::LockFifo: QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0644), 0); break;
    case Obstacle::HugeLock: {
        QFile huge(lock);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(100 * 1024 * 1024));
        break;
    }
    case Obstacle::LiveLock:
        // Held by this process until cleanup; tryLock(0) fails at once instead of waiting.
        m_heldLock.reset(new QLockFile(lock));
        QVERIFY(m_heldLock->tryLock(0));
        break;
    // Another host name, so this machine cannot check whether that pid still runs.
    case Obstacle::ForeignLock: writeFile(lock, "4242\nVovovUvudi\nfar-away.invalid\n"); break;
    case Obstacle::DeadLock:
        // An ended pid with this machine's host name; only this row expects the write to reach the
        // file beside the program.
        writeFile(lock,
                  QByteArray::number(endedProcess()) + "\nVovovUvudi\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        break;
    case Obstacle::HugeFile: {
        // Sparse: 100 MB that takes no room.
        QFile huge(file);
        QVERIFY(huge.open(QIODevice::ReadWrite));
        QVERIFY(huge.resize(100 * 1024 * 1024));
        break;
    }
    }
}

// A 64 KB disk at dir, holding the file and filled to the last byte.
void TestPopupPreference::mountFullDisk(const QString &dir, const QByteArray &content, const QString &file)
{
    QVERIFY(QDir().mkpath(dir));
    // Needs the right to mount; the case is skipped where it is missing.
    if (::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("this process cannot mount a small disk");
    // Recorded before filling, so cleanup detaches the mount even if a later check fails.
    m_mounts << dir;
    writeFile(file, content);
    QFile filler(dir + QStringLiteral("/filler"));
    // Unbuffered, so each write reaches the disk and the first short write ends the loop.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(512, 'x');
    while (filler.write(block) == block.size()) {}
    QFile probe(dir + QStringLiteral("/probe"));
    // Proves that not even one more block fits.
    QVERIFY(!probe.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || probe.write(block) <= 0);
}

void TestPopupPreference::refusedPlaces_data()
{
    QTest::addColumn<Obstacle>("besideObstacle");
    QTest::addColumn<Obstacle>("configObstacle");
    QTest::addColumn<QByteArray>("content");  // of the file beside the program
    QTest::addColumn<bool>("checked");
    QTest::addColumn<Place>("written");

    const QByteArray other = "\n[Other]\nk=v\n";
    const Place beside = Place::BesideProgram;
    const Place config = Place::UserConfig;
    const Place nowhere = Place::Nowhere;
    const Obstacle none = Obstacle::None;
    // In these rows only the place beside the program refuses, so changes go to the configuration.
    QTest::newRow("read-only file") << Obstacle::ReadOnlyFile << none << storedFalse + other << false << config;
    QTest::newRow("read-only file holding true")
        << Obstacle::ReadOnlyFile << none << storedTrue + other << true << config;
    QTest::newRow("directory at the path") << Obstacle::DirectoryAtPath << none << QByteArray() << false << config;
    QTest::newRow("FIFO at the path") << Obstacle::FifoAtPath << none << QByteArray() << false << config;
    QTest::newRow("link into a missing folder") << Obstacle::DanglingLink << none << QByteArray() << false << config;
    QTest::newRow("path too long for the lock")
        << Obstacle::PathTooLongForLock << none << storedFalse << false << config;
    QTest::newRow("full disk") << Obstacle::FullDisk << none << storedFalse << false << config;
    QTest::newRow("directory at the lock's path") << Obstacle::LockDirectory << none << storedFalse << false << config;
    QTest::newRow("FIFO at the lock's path") << Obstacle::LockFifo << none << storedFalse << false << config;
    QTest::newRow("100 MB at the lock's path") << Obstacle::HugeLock << none << storedFalse << false << config;
    QTest::newRow("lock of a running program") << Obstacle::LiveLock << none << storedFalse << false << config;
    QTest::newRow("lock of another machine") << Obstacle::ForeignLock << none << storedFalse << false << config;
    QTest::newRow("lock left by an ended program") << Obstacle::DeadLock << none << storedFalse << false << beside;
    QTest::newRow("100 MB file holding true") << Obstacle::HugeFile << none << storedTrue << true << config;

    // From here on both places refuse, so nothing is written and the notice appears.
    QTest::newRow("read-only folder, HOME a file")
        << Obstacle::ReadOnlyFolder << Obstacle::FolderIsAFile << storedFalse << false << nowhere;
    QTest::newRow("read-only file, configuration folder read-only")
        << Obstacle::ReadOnlyFile << Obstacle::ReadOnlyFolder << storedTrue << true << nowhere;
    QTest::newRow("directory at the path, configuration a directory")
        << Obstacle::DirectoryAtPath << Obstacle::DirectoryAtPath << QByteArray() << false << nowhere;
    QTest::newRow("lock of a running program, configuration's lock a directory")
        << Obstacle::LiveLock << Obstacle::LockDirectory << storedFalse << false << nowhere;
    QTest::newRow("both disks full") << Obstacle::FullDisk << Obstacle::FullDisk << storedFalse << false << nowhere;
    // The size limit covers every file this process writes, so both places refuse.
    QTest::newRow("no file may grow") << Obstacle::NoFileMayGrow << none << storedFalse << false << nowhere;
}

// A file that refuses the change moves it to the other place, for this run
// and the next start; when both refuse, the user is told once, and nothing
// on disk changes. No change holds the dialog up for long.
void TestPopupPreference::refusedPlaces()
{
    QFETCH(Obstacle, besideObstacle);
    QFETCH(Obstacle, configObstacle);
    QFETCH(QByteArray, content);
    QFETCH(bool, checked);
    QFETCH(Place, written);

    if (besideObstacle == Obstacle::PathTooLongForLock) {
        // The file's path just fits; its lock's does not.
        QString folder = programDir();
        // Keeps PATH_MAX - 1 for the terminator, minus 2 more: with 4096 the folder is 4075
        // characters, the file 4093, its lock 4098.
        const int length = PATH_MAX - 1 - 2 - int(strlen("/whetherToPush.ini"));
        while (folder.size() < length) {
            // Segments of at most 200 characters stay under the name length limit.
            int name = qMin(200, length - folder.size() - 1);
            // A single leftover character cannot hold "/d", so the segment shrinks by 2: with 202
            // remaining, 198 leaves 3 for "/dd".
            if (length - folder.size() - 1 - name == 1)
                name -= 2;
            folder += QLatin1Char('/') + QString(name, QLatin1Char('d'));
        }
        m_beside = folder + QLatin1Char('/') + fileName;
        QVERIFY(QDir().mkpath(folder));
    }
    put(besideObstacle, m_beside, content);
    // A failed check inside put only returns from put, so the case stops here.
    if (QTest::currentTestFailed())
        return;
    // Null content, so only the obstacle is placed and no file is written.
    put(configObstacle, m_config, QByteArray());
    if (QTest::currentTestFailed())
        return;
    const QString lock = m_beside + QStringLiteral(".lock");
    const FileStamp beside = FileStamp::of(m_beside);
    const FileStamp config = FileStamp::of(m_config);
    const QByteArray configText = textOf(m_config);
    // The 100 MB lock is not read into memory.
    const QByteArray lockText = besideObstacle == Obstacle::HugeLock ? QByteArray() : textOf(lock);

    QElapsedTimer clock;
    clock.start();
    // Reading must finish within 1000 ms, even past a FIFO, a held lock or a huge file.
    const PopupPreference::Stored stored = preference().read();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QStringLiteral("reading took %1 ms").arg(clock.elapsed())));
    QCOMPARE(stored.value, checked);

    VideoDialog dialog(nullptr, QString(), preference());
    dialog.show();
    QVERIFY(spinUntilExposed(dialog.windowHandle()));
    auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("checkBox"));
    QCOMPARE(box->isChecked(), checked);
    // A stored true goes back only into a file that can take it.
    QVERIFY(FileStamp::of(m_beside) == beside);
    QVERIFY(FileStamp::of(m_config) == config);

    for (int change = 1; change <= 3; ++change) {
        clock.restart();
        {
            // The limit lives only for the click; its scope ends before any check runs.
            QScopedPointer<NoFileMayGrow> limit(besideObstacle == Obstacle::NoFileMayGrow ? new NoFileMayGrow
                                                                                          : nullptr);
            QTest::mouseClick(box, Qt::LeftButton);
        }
        QVERIFY2(clock.elapsed() < 1000,
                 qPrintable(QStringLiteral("change %1 took %2 ms").arg(change).arg(clock.elapsed())));
        // The box keeps what the user set.
        QCOMPARE(box->isChecked(), change % 2 ? !checked : checked);
        // When the file beside the program is not written, every obstacle stays exactly as placed.
        if (written != Place::BesideProgram) {
            QVERIFY(FileStamp::of(m_beside) == beside);
            // The 100 MB file's content is not compared.
            if (besideObstacle != Obstacle::HugeFile)
                QCOMPARE(textOf(m_beside), content);
            QCOMPARE(QFileInfo(m_beside).isDir(), besideObstacle == Obstacle::DirectoryAtPath);
            QCOMPARE(isFifo(m_beside), besideObstacle == Obstacle::FifoAtPath);
            QCOMPARE(QFileInfo(m_beside).isSymLink(), besideObstacle == Obstacle::DanglingLink);
            QCOMPARE(QFileInfo(lock).isDir(), besideObstacle == Obstacle::LockDirectory);
            QCOMPARE(isFifo(lock), besideObstacle == Obstacle::LockFifo);
            if (besideObstacle != Obstacle::HugeLock)
                QCOMPARE(textOf(lock), lockText);
        }
        // With nowhere written, the configuration keeps its stamp and text.
        if (written == Place::Nowhere) {
            QVERIFY(FileStamp::of(m_config) == config);
            QCOMPARE(textOf(m_config), configText);
        } else {
            QCOMPARE(textOf(fileAt(written)), box->isChecked() ? storedTrue : storedFalse);
        }
    }

    auto *notice = dialog.findChild<QLabel *>(QStringLiteral("lblUnsaved"));
    // Three lost changes give one warning, naming both paths.
    if (written == Place::Nowhere) {
        QVERIFY(notice && notice->isVisible());
        QCOMPARE(notice->text(), unsavedNotice);
        QCOMPARE(g_unsavedWarnings.size(), 1);
        QVERIFY(g_unsavedWarnings.first().contains(m_beside));
        QVERIFY(g_unsavedWarnings.first().contains(m_config));
    } else {
        QVERIFY(!notice || !notice->isVisible());
        QCOMPARE(g_unsavedWarnings, QStringList());
    }
    // The next start shows what was stored.
    QCOMPARE(preference().read().value, written == Place::Nowhere ? checked : box->isChecked());
}

// The notice stays while changes are lost, and goes once one is kept again.
void TestPopupPreference::toldUntilKeptAgain()
{
    // Both folders are read-only and hold false, so the first click cannot be saved.
    put(Obstacle::ReadOnlyFolder, m_beside, storedFalse);
    put(Obstacle::ReadOnlyFolder, m_config, storedFalse);
    VideoDialog dialog(nullptr, QString(), preference());
    dialog.show();
    QVERIFY(spinUntilExposed(dialog.windowHandle()));
    auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("checkBox"));

    QTest::mouseClick(box, Qt::LeftButton);
    auto *notice = dialog.findChild<QLabel *>(QStringLiteral("lblUnsaved"));
    QVERIFY(notice && notice->isVisible());
    // Under the box, inside the dialog, which still takes clicks.
    QCOMPARE(notice->parentWidget(), &dialog);
    // Spins because the layout may settle only after the label appears.
    QVERIFY(spinUntil([&] { return notice->geometry().top() >= box->geometry().bottom(); }));
    QVERIFY(dialog.rect().contains(notice->geometry()));
    QVERIFY(!QApplication::activeModalWidget());
    QTest::mouseClick(box, Qt::LeftButton);
    // The second lost change adds no warning.
    QCOMPARE(g_unsavedWarnings.size(), 1);

    // Once the configuration folder takes writes, the next change is saved and the notice hides.
    setWritable(configDir(), true);
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!notice->isVisible());
    QCOMPARE(textOf(m_config), storedTrue);

    // Refusing again shows the notice and warns again, so the count reaches 2.
    setWritable(configDir(), false);
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(notice->isVisible());
    QCOMPARE(g_unsavedWarnings.size(), 2);
    // The lost change leaves the last saved true in place.
    QCOMPARE(textOf(m_config), storedTrue);
}

void TestPopupPreference::placesOfTheProgram_data()
{
    QTest::addColumn<bool>("programDirWritable");
    QTest::addColumn<QString>("xdgConfigHome");  // null: not set; relative to a scratch current folder
    QTest::addColumn<bool>("homeIsAFile");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("written");  // relative to HOME; null: beside the executable

    const QString inHome = QStringLiteral(".config/%1/whetherToPush.ini").arg(QCoreApplication::applicationName());
    QTest::newRow("beside the executable") << true << QString() << false << true << QString();
    QTest::newRow("in the user's configuration directory") << false << QString() << false << true << inHome;
    // %HOME% is replaced with the run's home before the variable is set.
    QTest::newRow("in XDG_CONFIG_HOME") << false << QStringLiteral("%HOME%/xdg") << false << true << xdgFile();
    // The scratch current folder would hold the relative folder, and the final check finds it
    // empty.
    QTest::newRow("a relative XDG_CONFIG_HOME is ignored")
        << false << QStringLiteral("relative/xdg") << false << true << inHome;
    // With the program folder read-only and HOME a file, nothing can be kept.
    QTest::newRow("HOME a file") << false << QString() << true << false << QString();
}

// The dialog as the program builds it: the file beside the executable, and
// this user's configuration directory, the one HOME or an absolute
// XDG_CONFIG_HOME names (also after the engine has started), when the
// executable's directory is read-only. A choice made there is what the next
// start reads.
void TestPopupPreference::placesOfTheProgram()
{
    QFETCH(bool, programDirWritable);
    QFETCH(QString, xdgConfigHome);
    QFETCH(bool, homeIsAFile);
    QFETCH(bool, kept);
    QFETCH(QString, written);

    QTemporaryDir current;
    // A scratch current folder catches any write that resolves a relative path.
    QVERIFY(QDir::setCurrent(current.path()));
    if (!xdgConfigHome.isNull())
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdgConfigHome.replace(QStringLiteral("%HOME%"), m_home.path())));
    const QString home = m_dir->filePath(QStringLiteral("home"));
    if (homeIsAFile) {
        writeFile(home, "not a folder");
        qputenv("HOME", QFile::encodeName(home));
    }
    // The real executable's folder; clearThisProgramsPlaces makes it writable again afterwards.
    setWritable(QCoreApplication::applicationDirPath(), programDirWritable);
    // Resolved against m_home even when HOME points elsewhere; only the unkept row changes HOME,
    // and its path is not read.
    const QString writtenFile = written.isNull() ? besideThisProgram() : m_home.filePath(written);
    {
        // No preference is passed, so the dialog picks the program's own places.
        VideoDialog dialog(nullptr, QString());
        dialog.show();
        QVERIFY(spinUntilExposed(dialog.windowHandle()));
        auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("checkBox"));
        QVERIFY(!box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(box->isChecked());
        if (kept)
            QCOMPARE(textOf(writtenFile), storedTrue);
        QCOMPARE(g_unsavedWarnings.size(), kept ? 0 : 1);
    }
    // Built after the first dialog is gone, as the next start would be.
    VideoDialog nextStart(nullptr, QString());
    QCOMPARE(nextStart.findChild<QCheckBox *>(QStringLiteral("checkBox"))->isChecked(), kept);
    // Only the written file may exist, and none when the choice was not kept.
    for (const QString &place : {besideThisProgram(), inThisUsersConfig(), m_home.filePath(xdgFile())})
        QCOMPARE(QFileInfo::exists(place), kept && place == writtenFile);
    // Nothing may be created in the current folder, as a relative XDG_CONFIG_HOME would do.
    QCOMPARE(QDir(current.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

TEST_MAIN(TestPopupPreference)
#include "tst_popuppreference.moc"
