#include "popuppreference.h"
#include "videodialog.h"

#include <QCheckBox>
#include <QDir>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString fileName = QStringLiteral("whetherToPush.ini");
const QByteArray storedTrue = "[General]\nVideoActivePopup=true\n";
const QByteArray storedFalse = "[General]\nVideoActivePopup=false\n";

// Identifies one version of the file: a rewrite replaces the file (new inode)
// and gives it the time of the write.
struct FileStamp {
    bool exists = false;
    ino_t inode = 0;
    qint64 mtimeNs = 0;

    static FileStamp of(const QString &path)
    {
        FileStamp stamp;
        struct stat info;
        if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
            stamp.exists = true;
            stamp.inode = info.st_ino;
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
    if (content.isNull())
        return;
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
}

// Null unless a regular file is there (reading a FIFO would wait for a writer).
QByteArray textOf(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isFifo(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// Root writes through file modes. Without the override capabilities this
// process meets read-only files and directories as any other user does.
bool dropPermissionOverride()
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    const __u32 override = CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH);
    data[0].effective &= ~override;
    data[0].permitted &= ~override;
    data[0].inheritable &= ~override;
    return syscall(SYS_capset, &header, data) == 0;
}

void setWritable(const QString &dir, bool writable)
{
    const QFileDevice::Permissions write = QFileDevice::WriteOwner | QFileDevice::WriteUser;
    const QFileDevice::Permissions current = QFile::permissions(dir);
    QVERIFY(QFile::setPermissions(dir, writable ? current | write : current & ~write));
    QVERIFY2(QFile(dir + QStringLiteral("/probe")).open(QIODevice::WriteOnly) == writable,
             "this process still writes through file modes");
    QFile::remove(dir + QStringLiteral("/probe"));
}

enum class Obstacle { None, ReadOnlyFile, DirectoryAtPath, FifoAtPath };
enum class Place { BesideProgram, UserConfig };

}  // namespace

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
    void unusableFile_data();
    void unusableFile();
    void placesOfTheProgram_data();
    void placesOfTheProgram();

private:
    // A program directory and a configuration directory of the case's own.
    QString besideProgram() const { return m_dir->filePath(QStringLiteral("program/") + fileName); }
    QString inUserConfig() const { return m_dir->filePath(QStringLiteral("config/VovovUvudi/") + fileName); }
    QString programDir() const { return m_dir->filePath(QStringLiteral("program")); }
    PopupPreference preference() const { return PopupPreference(besideProgram(), inUserConfig()); }

    // The places the program itself uses.
    static QString besideThisProgram() { return QCoreApplication::applicationDirPath() + QLatin1Char('/') + fileName; }
    QString inThisUsersConfig() const;
    void clearThisProgramsPlaces();

    QTemporaryDir m_home;
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestPopupPreference::initTestCase()
{
    QVERIFY(dropPermissionOverride());
    QVERIFY(m_home.isValid());
    // The first dialog starts the engine, which then puts back the environment
    // the process started with; HOME is set after that.
    const QString unused = m_home.filePath(QStringLiteral("unused.ini"));
    {
        VideoDialog first(nullptr, QString(), PopupPreference(unused, unused));
    }
    // The program's stand-in file goes to this user's configuration directory,
    // which follows HOME.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qunsetenv("XDG_CONFIG_HOME");
}

void TestPopupPreference::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("program")));
    clearThisProgramsPlaces();
}

void TestPopupPreference::cleanup()
{
    setWritable(programDir(), true);
    m_dir.reset();
    clearThisProgramsPlaces();
}

QString TestPopupPreference::inThisUsersConfig() const
{
    return m_home.path() + QStringLiteral("/.config/") + QCoreApplication::applicationName() + QLatin1Char('/')
           + fileName;
}

void TestPopupPreference::clearThisProgramsPlaces()
{
    setWritable(QCoreApplication::applicationDirPath(), true);
    for (const QString &path : {besideThisProgram(), inThisUsersConfig()}) {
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

    QTest::newRow("no file") << QByteArray() << false << false << storedTrue << storedFalse;
    QTest::newRow("true") << storedTrue << true << true << storedTrue << storedFalse;
    QTest::newRow("false") << storedFalse << false << false << storedTrue << storedFalse;
    QTest::newRow("empty value") << QByteArray("[General]\nVideoActivePopup=\n") << false << false << storedTrue
                                 << storedFalse;
    QTest::newRow("1") << QByteArray("[General]\nVideoActivePopup=1\n") << true << true << storedTrue << storedFalse;
    QTest::newRow("yes") << QByteArray("[General]\nVideoActivePopup=yes\n") << true << true << storedTrue
                         << storedFalse;
    QTest::newRow("FALSE") << QByteArray("[General]\nVideoActivePopup=FALSE\n") << false << false << storedTrue
                           << storedFalse;
    QTest::newRow("before any section") << QByteArray("VideoActivePopup=true\n") << true << true << storedTrue
                                        << storedFalse;
    QTest::newRow("only in another section")
        << QByteArray("[Other]\nVideoActivePopup=true\n") << false << false
        << QByteArray("[General]\nVideoActivePopup=true\n\n[Other]\nVideoActivePopup=true\n")
        << QByteArray("[General]\nVideoActivePopup=false\n\n[Other]\nVideoActivePopup=true\n");
    QTest::newRow("other sections and keys")
        << QByteArray("[Other]\nfoo=bar\nZeta=1\n[General]\nAlpha=x\nVideoActivePopup=false\n") << false << false
        << QByteArray("[General]\nAlpha=x\nVideoActivePopup=true\n\n[Other]\nZeta=1\nfoo=bar\n")
        << QByteArray("[General]\nAlpha=x\nVideoActivePopup=false\n\n[Other]\nZeta=1\nfoo=bar\n");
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

    writeFile(besideProgram(), content);
    const FileStamp beforeStart = FileStamp::of(besideProgram());

    VideoDialog dialog(nullptr, QString(), preference());
    auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("checkBox"));
    QVERIFY(box);
    QCOMPARE(box->isChecked(), checked);
    if (writtenAtStart) {
        QVERIFY(FileStamp::of(besideProgram()) != beforeStart);
        QCOMPARE(textOf(besideProgram()), whenTicked);
    } else {
        QVERIFY(FileStamp::of(besideProgram()) == beforeStart);
    }

    // Each change is on disk when the click returns.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (int change = 1; change <= 4; ++change) {
        const FileStamp before = FileStamp::of(besideProgram());
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(box->isChecked(), change % 2 ? !checked : checked);
        QVERIFY(FileStamp::of(besideProgram()) != before);
        QCOMPARE(textOf(besideProgram()), box->isChecked() ? whenTicked : whenUnticked);
    }
    QVERIFY(!QFileInfo::exists(inUserConfig()));
}

void TestPopupPreference::twoPlaces_data()
{
    QTest::addColumn<bool>("programDirWritable");
    QTest::addColumn<QByteArray>("besideProgram");  // null: no file
    QTest::addColumn<QByteArray>("inUserConfig");   // null: no file
    QTest::addColumn<bool>("checked");
    QTest::addColumn<Place>("written");  // the file the box writes; the other one is never touched

    const QByteArray none;
    QTest::newRow("writable, beside the program") << true << storedTrue << none << true << Place::BesideProgram;
    QTest::newRow("writable, only in the configuration, true")
        << true << none << storedTrue << true << Place::BesideProgram;
    QTest::newRow("writable, only in the configuration, false")
        << true << none << storedFalse << false << Place::BesideProgram;
    QTest::newRow("writable, in both: beside the program counts")
        << true << storedFalse << storedTrue << false << Place::BesideProgram;
    QTest::newRow("read-only, no file") << false << none << none << false << Place::UserConfig;
    QTest::newRow("read-only, in the configuration, true") << false << none << storedTrue << true << Place::UserConfig;
    QTest::newRow("read-only, in the configuration, false")
        << false << none << storedFalse << false << Place::UserConfig;
    QTest::newRow("read-only, only beside the program, true")
        << false << storedTrue << none << true << Place::UserConfig;
    QTest::newRow("read-only, only beside the program, false, other sections")
        << false << storedFalse + "\n[Other]\nk=v\n"
        << none << false << Place::UserConfig;
    QTest::newRow("read-only, in both: the configuration counts")
        << false << storedTrue << storedFalse << false << Place::UserConfig;
}

// Where the choice is read and written, and the rewrite at start of a stored
// true, in each place.
void TestPopupPreference::twoPlaces()
{
    QFETCH(bool, programDirWritable);
    QFETCH(QByteArray, besideProgram);
    QFETCH(QByteArray, inUserConfig);
    QFETCH(bool, checked);
    QFETCH(Place, written);

    writeFile(this->besideProgram(), besideProgram);
    writeFile(this->inUserConfig(), inUserConfig);
    setWritable(programDir(), programDirWritable);
    const QString writtenFile = written == Place::BesideProgram ? this->besideProgram() : this->inUserConfig();
    const QString otherFile = written == Place::BesideProgram ? this->inUserConfig() : this->besideProgram();
    const FileStamp writtenBefore = FileStamp::of(writtenFile);
    const FileStamp other = FileStamp::of(otherFile);
    const QByteArray otherText = textOf(otherFile);

    VideoDialog dialog(nullptr, QString(), preference());
    auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("checkBox"));
    QCOMPARE(box->isChecked(), checked);
    // A stored true passes through the writer once at start, into the written file.
    if (checked) {
        QVERIFY(FileStamp::of(writtenFile) != writtenBefore);
        QCOMPARE(textOf(writtenFile), storedTrue);
    } else {
        QVERIFY(FileStamp::of(writtenFile) == writtenBefore);
    }
    QVERIFY(FileStamp::of(otherFile) == other);

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (int change = 1; change <= 2; ++change) {
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(textOf(writtenFile), box->isChecked() ? storedTrue : storedFalse);
        QVERIFY(FileStamp::of(otherFile) == other);
        QCOMPARE(textOf(otherFile), otherText);
    }
}

void TestPopupPreference::unusableFile_data()
{
    QTest::addColumn<QByteArray>("content");  // null: no file
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("saved");       // false: the path must stay exactly as it was
    QTest::addColumn<QByteArray>("kept");  // text a successful write must keep

    QByteArray garbage(4096, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 37 + 11) & 0xff);
    QByteArray huge = storedFalse + "[Big]\n";
    huge.reserve(16 * 1024 * 1024);
    for (int i = 0; huge.size() < 12 * 1024 * 1024; ++i)
        huge += "key" + QByteArray::number(i) + "=some value that fills the file\n";
    const QByteArray lastHugeLine = huge.mid(huge.lastIndexOf('\n', huge.size() - 2) + 1);
    const QByteArray other = "\n[Other]\nk=v\n";

    QTest::newRow("read-only file") << storedFalse + other << Obstacle::ReadOnlyFile << false << false << QByteArray();
    QTest::newRow("read-only file holding true")
        << storedTrue + other << Obstacle::ReadOnlyFile << true << false << QByteArray();
    QTest::newRow("directory at the path")
        << QByteArray() << Obstacle::DirectoryAtPath << false << false << QByteArray();
    QTest::newRow("FIFO at the path") << QByteArray() << Obstacle::FifoAtPath << false << false << QByteArray();
    QTest::newRow("binary garbage") << garbage << Obstacle::None << false << true << QByteArray();
    QTest::newRow("garbage before a true key") << garbage + "\n[General]\nVideoActivePopup=true\n" + other
                                               << Obstacle::None << true << true << QByteArray("[Other]\nk=v\n");
    QTest::newRow("huge file") << huge << Obstacle::None << false << true << lastHugeLine;
}

// What stands at the path beside a writable program directory decides alone:
// a file that cannot be written loses the change rather than moving it.
void TestPopupPreference::unusableFile()
{
    QFETCH(QByteArray, content);
    QFETCH(Obstacle, obstacle);
    QFETCH(bool, checked);
    QFETCH(bool, saved);
    QFETCH(QByteArray, kept);

    const QString path = besideProgram();
    writeFile(path, content);
    switch (obstacle) {
    case Obstacle::None: break;
    case Obstacle::ReadOnlyFile:
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        QVERIFY2(!QFile(path).open(QIODevice::Append), "this process still writes through file modes");
        break;
    case Obstacle::DirectoryAtPath: QVERIFY(QDir().mkdir(path)); break;
    case Obstacle::FifoAtPath: QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0); break;
    }
    const FileStamp before = FileStamp::of(path);

    VideoDialog dialog(nullptr, QString(), preference());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("checkBox"));
    QCOMPARE(box->isChecked(), checked);

    for (int change = 1; change <= 2; ++change) {
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(box->isChecked(), change % 2 ? !checked : checked);
        if (saved) {
            const QByteArray text = textOf(path);
            QVERIFY(text.startsWith("[General]\n"));
            QVERIFY(text.contains(box->isChecked() ? "\nVideoActivePopup=true\n" : "\nVideoActivePopup=false\n"));
            QVERIFY(text.contains(kept));
        } else {
            QVERIFY(FileStamp::of(path) == before);
            QCOMPARE(textOf(path), content);
            QCOMPARE(QFileInfo(path).isDir(), obstacle == Obstacle::DirectoryAtPath);
            QCOMPARE(isFifo(path), obstacle == Obstacle::FifoAtPath);
        }
        QVERIFY(!QFileInfo::exists(inUserConfig()));
    }
}

void TestPopupPreference::placesOfTheProgram_data()
{
    QTest::addColumn<bool>("programDirWritable");
    QTest::newRow("beside the executable") << true;
    QTest::newRow("in the user's configuration directory") << false;
}

// The dialog as the program builds it: the file beside the executable, and
// this user's configuration directory, the one HOME names (also after the
// engine has started), when the executable's directory is read-only. A choice
// made there is what the next start reads.
void TestPopupPreference::placesOfTheProgram()
{
    QFETCH(bool, programDirWritable);

    setWritable(QCoreApplication::applicationDirPath(), programDirWritable);
    const QString writtenFile = programDirWritable ? besideThisProgram() : inThisUsersConfig();
    const QString otherFile = programDirWritable ? inThisUsersConfig() : besideThisProgram();
    {
        VideoDialog dialog(nullptr, QString());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("checkBox"));
        QVERIFY(!box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(textOf(writtenFile), storedTrue);
    }
    VideoDialog nextStart(nullptr, QString());
    QVERIFY(nextStart.findChild<QCheckBox *>(QStringLiteral("checkBox"))->isChecked());
    QCOMPARE(textOf(writtenFile), storedTrue);
    QVERIFY(!QFileInfo::exists(otherFile));
}

QTEST_MAIN(TestPopupPreference)
#include "tst_popuppreference.moc"
