#include "videodialog.h"

#include <QCheckBox>
#include <QDir>
#include <QSettings>
#include <QtTest>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

QString iniPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/whetherToPush.ini");
}

const QByteArray storedTrue = "[General]\nVideoActivePopup=true\n";
const QByteArray storedFalse = "[General]\nVideoActivePopup=false\n";

// Identifies one version of the file: a rewrite replaces the file (new inode)
// and gives it the time of the write.
struct FileStamp
{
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

// Writes the file with a modification time in the past that no other case
// uses: QSettings trusts a cached copy while size and time are unchanged.
void writeIni(const QByteArray &content)
{
    static int written = 0;
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
    QVERIFY(file.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC).addSecs(++written),
                             QFileDevice::FileModificationTime));
}

// Null unless a regular file is there (reading a FIFO would wait for a writer).
QByteArray iniText()
{
    if (!QFileInfo(iniPath()).isFile())
        return QByteArray();
    QFile file(iniPath());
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

enum class Obstacle { None, ReadOnlyFile, ReadOnlyDirectory, DirectoryAtPath, FifoAtPath };

} // namespace

Q_DECLARE_METATYPE(Obstacle)

class TestPopupPreference : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void storedValue_data();
    void storedValue();
    void unusableFile_data();
    void unusableFile();

private:
    void clearPath();
};

void TestPopupPreference::initTestCase()
{
    QVERIFY(dropPermissionOverride());
}

void TestPopupPreference::init()
{
    clearPath();
}

void TestPopupPreference::cleanup()
{
    clearPath();
}

void TestPopupPreference::clearPath()
{
    const QString dir = QCoreApplication::applicationDirPath();
    QVERIFY(QFile::setPermissions(dir, QFile::permissions(dir) | QFileDevice::WriteOwner));
    const QFileInfo info(iniPath());
    if (info.isDir())
        QVERIFY(QDir(iniPath()).removeRecursively());
    else if (info.exists() || isFifo(iniPath()))
        QVERIFY(QFile::remove(iniPath()));

    // A failed write stays pending in QSettings' cache for this path and
    // would reach the next case: let it land now, then remove it.
    QSettings(iniPath(), QSettings::IniFormat).sync();
    if (QFile::exists(iniPath()))
        QVERIFY(QFile::remove(iniPath()));
}

void TestPopupPreference::storedValue_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("writtenAtStart");
    QTest::addColumn<QByteArray>("whenTicked");
    QTest::addColumn<QByteArray>("whenUnticked");

    QTest::newRow("no file") << QByteArray() << false << false << storedTrue << storedFalse;
    QTest::newRow("true") << storedTrue << true << true << storedTrue << storedFalse;
    QTest::newRow("false") << storedFalse << false << false << storedTrue << storedFalse;
    QTest::newRow("empty value") << QByteArray("[General]\nVideoActivePopup=\n") << false << false
                                 << storedTrue << storedFalse;
    QTest::newRow("1") << QByteArray("[General]\nVideoActivePopup=1\n") << true << true << storedTrue << storedFalse;
    QTest::newRow("yes") << QByteArray("[General]\nVideoActivePopup=yes\n") << true << true << storedTrue << storedFalse;
    QTest::newRow("FALSE") << QByteArray("[General]\nVideoActivePopup=FALSE\n") << false << false
                           << storedTrue << storedFalse;
    QTest::newRow("before any section") << QByteArray("VideoActivePopup=true\n") << true << true
                                        << storedTrue << storedFalse;
    QTest::newRow("only in another section")
        << QByteArray("[Other]\nVideoActivePopup=true\n") << false << false
        << QByteArray("[General]\nVideoActivePopup=true\n\n[Other]\nVideoActivePopup=true\n")
        << QByteArray("[General]\nVideoActivePopup=false\n\n[Other]\nVideoActivePopup=true\n");
    QTest::newRow("other sections and keys")
        << QByteArray("[Other]\nfoo=bar\nZeta=1\n[General]\nAlpha=x\nVideoActivePopup=false\n") << false << false
        << QByteArray("[General]\nAlpha=x\nVideoActivePopup=true\n\n[Other]\nZeta=1\nfoo=bar\n")
        << QByteArray("[General]\nAlpha=x\nVideoActivePopup=false\n\n[Other]\nZeta=1\nfoo=bar\n");
}

void TestPopupPreference::storedValue()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, checked);
    QFETCH(bool, writtenAtStart);
    QFETCH(QByteArray, whenTicked);
    QFETCH(QByteArray, whenUnticked);

    if (!content.isNull())
        writeIni(content);
    const FileStamp beforeStart = FileStamp::of(iniPath());

    VideoDialog dialog(nullptr, QString());
    auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("checkBox"));
    QVERIFY(box);
    QCOMPARE(box->isChecked(), checked);
    if (writtenAtStart) {
        QVERIFY(FileStamp::of(iniPath()) != beforeStart);
        QCOMPARE(iniText(), whenTicked);
    } else {
        QVERIFY(FileStamp::of(iniPath()) == beforeStart);
    }

    // Each change is on disk when the click returns.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (int change = 1; change <= 4; ++change) {
        const FileStamp before = FileStamp::of(iniPath());
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(box->isChecked(), change % 2 ? !checked : checked);
        QVERIFY(FileStamp::of(iniPath()) != before);
        QCOMPARE(iniText(), box->isChecked() ? whenTicked : whenUnticked);
    }
}

void TestPopupPreference::unusableFile_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("saved"); // false: the path must stay exactly as it was
    QTest::addColumn<QByteArray>("kept"); // text a successful write must keep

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
    QTest::newRow("read-only directory")
        << storedFalse + other << Obstacle::ReadOnlyDirectory << false << false << QByteArray();
    QTest::newRow("read-only directory, no file")
        << QByteArray() << Obstacle::ReadOnlyDirectory << false << false << QByteArray();
    QTest::newRow("directory at the path") << QByteArray() << Obstacle::DirectoryAtPath << false << false << QByteArray();
    QTest::newRow("FIFO at the path") << QByteArray() << Obstacle::FifoAtPath << false << false << QByteArray();
    QTest::newRow("binary garbage") << garbage << Obstacle::None << false << true << QByteArray();
    QTest::newRow("garbage before a true key")
        << garbage + "\n[General]\nVideoActivePopup=true\n" + other << Obstacle::None << true << true
        << QByteArray("[Other]\nk=v\n");
    QTest::newRow("huge file") << huge << Obstacle::None << false << true << lastHugeLine;
}

void TestPopupPreference::unusableFile()
{
    QFETCH(QByteArray, content);
    QFETCH(Obstacle, obstacle);
    QFETCH(bool, checked);
    QFETCH(bool, saved);
    QFETCH(QByteArray, kept);

    if (!content.isNull())
        writeIni(content);
    switch (obstacle) {
    case Obstacle::None:
        break;
    case Obstacle::ReadOnlyFile:
        QVERIFY(QFile::setPermissions(iniPath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        QVERIFY2(!QFile(iniPath()).open(QIODevice::Append), "this process still writes through file modes");
        break;
    case Obstacle::ReadOnlyDirectory: {
        const QString dir = QCoreApplication::applicationDirPath();
        QVERIFY(QFile::setPermissions(dir, QFile::permissions(dir) & ~(QFileDevice::WriteOwner | QFileDevice::WriteUser)));
        QVERIFY2(!QFile(dir + QStringLiteral("/probe")).open(QIODevice::WriteOnly),
                 "this process still writes through file modes");
        break;
    }
    case Obstacle::DirectoryAtPath:
        QVERIFY(QDir().mkdir(iniPath()));
        break;
    case Obstacle::FifoAtPath:
        QCOMPARE(::mkfifo(QFile::encodeName(iniPath()).constData(), 0644), 0);
        break;
    }
    const FileStamp before = FileStamp::of(iniPath());

    VideoDialog dialog(nullptr, QString());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("checkBox"));
    QCOMPARE(box->isChecked(), checked);

    for (int change = 1; change <= 2; ++change) {
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(box->isChecked(), change % 2 ? !checked : checked);
        if (saved) {
            const QByteArray text = iniText();
            QVERIFY(text.startsWith("[General]\n"));
            QVERIFY(text.contains(box->isChecked() ? "\nVideoActivePopup=true\n" : "\nVideoActivePopup=false\n"));
            QVERIFY(text.contains(kept));
        } else {
            QVERIFY(FileStamp::of(iniPath()) == before);
            QCOMPARE(iniText(), content);
            QCOMPARE(QFileInfo(iniPath()).isDir(), obstacle == Obstacle::DirectoryAtPath);
            QCOMPARE(isFifo(iniPath()), obstacle == Obstacle::FifoAtPath);
        }
    }
}

QTEST_MAIN(TestPopupPreference)
#include "tst_popuppreference.moc"
