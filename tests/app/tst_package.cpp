// The Debian package as a user gets it: built by CPack from this build tree,
// unpacked into a scratch root, its desktop files checked by Debian's own
// validators, and the unpacked program run.

#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "processrun.h"
#include "programrun.h"
#include "testmain.h"
#include "testserver.h"

namespace {

// One identifier names the desktop entry, the metainfo file and every icon, and the desktop
// entry's Icon= line must equal it.
const QString appId = QStringLiteral("com.example.vovovuvudi");
// Each size here must be shipped as a hicolor PNG of exactly that size with an alpha channel, and
// no other icon file may be in the package.
const QList<int> iconSizes{16, 22, 24, 32, 48, 64, 128, 256};

struct ToolResult {
    int exitCode = -1;  // -1: did not end within the bound, or crashed
    QByteArray output;  // standard output and error
};

// The tool gets the test's own environment. Its output is all of standard output followed by all
// of standard error, so a caller searching it sees both without interleaving.
ToolResult runTool(const QString &program, const QStringList &arguments, int timeoutMs = 60000)
{
    const ProcessRun run = ProcessRun::of(program, arguments, QProcessEnvironment::systemEnvironment(), timeoutMs);
    return ToolResult{run.result(), run.output + run.errors};
}

// The package names in a Depends-style field, alternatives included, without versions.
QStringList packageNames(const QByteArray &field)
{
    QStringList names;
    // Splitting on both ',' and '|' makes every alternative its own name, and the first
    // space-separated word drops the version. For example, "libc6 (>= 2.34), fonts-a | fonts-b"
    // gives libc6, fonts-a and fonts-b.
    for (const QString &item : QString::fromUtf8(field).split(QRegularExpression(QStringLiteral("[,|]")))) {
        const QString name = item.trimmed().section(QLatin1Char(' '), 0, 0);
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

// Files of the system that these processes have mapped: libraries, plugins, fonts, data.
QSet<QString> mappedSystemFiles(const QList<qint64> &processes)
{
    QSet<QString> files;
    for (const qint64 process : processes) {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(process));
        // A process that has already ended, or whose maps cannot be read, adds nothing.
        if (!maps.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : maps.readAll().split('\n')) {
            // Only file-backed lines hold " /" before a path. Anonymous mappings and [heap] are
            // skipped, as are deleted files, which dpkg could not look up.
            const int slash = line.indexOf(" /");
            if (slash < 0 || line.endsWith("(deleted)"))
                continue;
            const QString path = QString::fromUtf8(line.mid(slash + 1));
            // The "/lib" prefix also takes in /lib64 and /lib32.
            if (path.startsWith(QLatin1String("/usr/")) || path.startsWith(QLatin1String("/lib")))
                files << path;
        }
    }
    return files;
}

// The Debian packages that own these files. With a merged /usr, dpkg knows
// many libraries only under /lib; files no package owns (caches) are left out.
QSet<QString> owningPackages(const QSet<QString> &files)
{
    QStringList patterns;
    for (const QString &file : files) {
        patterns << file;
        // mid(4) drops "/usr", so /usr/lib/x/libfoo.so is also asked about as /lib/x/libfoo.so.
        if (file.startsWith(QLatin1String("/usr/lib/")))
            patterns << file.mid(4);
    }
    QSet<QString> packages;
    for (const QByteArray &line :
         runTool(QStringLiteral("dpkg"), QStringList{QStringLiteral("-S")} + patterns).output.split('\n')) {
        const int separator = line.indexOf(": /");
        // Owned paths are printed as "pkg1, pkg2: /path". Lines starting with "dpkg" are its
        // messages about paths it found no owner for.
        if (separator < 0 || line.startsWith("dpkg"))
            continue;
        for (const QByteArray &package : line.left(separator).split(','))
            packages << QString::fromUtf8(package.trimmed()).section(QLatin1Char(':'), 0, 0);
    }
    return packages;
}

// These packages and everything they depend on, as apt resolves it.
QSet<QString> dependencyClosure(const QStringList &packages)
{
    const ToolResult result = runTool(QStringLiteral("apt-cache"),
                                      QStringList{QStringLiteral("depends"), QStringLiteral("--recurse"),
                                                  QStringLiteral("--no-recommends"), QStringLiteral("--no-suggests"),
                                                  QStringLiteral("--no-conflicts"), QStringLiteral("--no-breaks"),
                                                  QStringLiteral("--no-replaces"), QStringLiteral("--no-enhances")}
                                          + packages);
    QSet<QString> closure;
    for (const QByteArray &line : result.output.split('\n')) {
        // With --recurse, each package in the closure is printed unindented and its dependency
        // lines are indented. Names in angle brackets are virtual packages, which no file can
        // belong to.
        if (!line.isEmpty() && !line.startsWith(' ') && !line.startsWith('<'))
            closure << QString::fromUtf8(line.trimmed());
    }
    return closure;
}

bool isEssential(const QString &package)
{
    // The format has no newline, so a known Essential package prints exactly "yes". For an unknown
    // package, the error text lands in the combined output and the comparison fails.
    return runTool(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Essential}"), package})
               .output
           == "yes";
}

}  // namespace

// initTestCase builds and unpacks the package once. Every other slot reads m_package and m_root,
// so none of them means anything if it fails.
class TestPackage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void installedFiles();
    void desktopFilesPassValidators_data();
    void desktopFilesPassValidators();
    void desktopEntryStartsTheProgram();
    void unpackedProgramRuns();

private:
    QString field(const QString &name) const;
    // Paths are given relative to /usr, for example "bin/VovovUvudi".
    QString installed(const QString &path) const { return m_root.filePath(QStringLiteral("usr/") + path); }

    // Holds both the built package and the unpacked root, and all of it goes away with the test
    // object.
    QTemporaryDir m_work;
    QString m_package;
    QDir m_root;
};

void TestPackage::initTestCase()
{
    QVERIFY(m_work.isValid());
    // CPACK_COMMAND and BUILD_DIR are compile-time definitions. Packaging gets five minutes
    // instead of runTool's default minute.
    const ToolResult cpack = runTool(QStringLiteral(CPACK_COMMAND),
                                     {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                      QStringLiteral(BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
                                      m_work.filePath(QStringLiteral("package"))},
                                     300000);
    QVERIFY2(cpack.exitCode == 0, cpack.output.constData());
    const QStringList packages =
        QDir(m_work.filePath(QStringLiteral("package"))).entryList({QStringLiteral("*.deb")}, QDir::Files);
    // Exactly one .deb is expected in the fresh output folder, so the name can be taken from the
    // listing.
    QCOMPARE(packages.size(), 1);
    m_package = m_work.filePath(QLatin1String("package/") + packages.first());
    m_root.setPath(m_work.filePath(QStringLiteral("root")));
    // dpkg-deb -x only extracts files: no maintainer scripts run and the system's package database
    // is untouched.
    const ToolResult unpack = runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_package, m_root.path()});
    QVERIFY2(unpack.exitCode == 0, unpack.output.constData());
}

QString TestPackage::field(const QString &name) const
{
    // A missing field gives an empty string. trimmed() removes the newline dpkg-deb ends the value
    // with.
    return QString::fromUtf8(
        runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_package, name}).output.trimmed());
}

void TestPackage::installedFiles()
{
    QStringList expected{QStringLiteral("usr/bin/VovovUvudi"),
                         QLatin1String("usr/share/applications/") + appId + QLatin1String(".desktop"),
                         QLatin1String("usr/share/metainfo/") + appId + QLatin1String(".metainfo.xml")};
    for (const int size : iconSizes)
        expected << QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(appId);
    QStringList files;
    // Only files are listed, so any file the package ships beyond the expected ones fails the
    // comparison below, while directories do not count.
    QDirIterator it(m_root.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << m_root.relativeFilePath(it.next());
    // The iterator's order is unspecified, so both lists are sorted before comparing.
    files.sort();
    expected.sort();
    QCOMPARE(files, expected);

    QVERIFY(QFileInfo(installed(QStringLiteral("bin/VovovUvudi"))).isExecutable());
    for (const int size : iconSizes) {
        const QImage icon(installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(appId)));
        QCOMPARE(icon.size(), QSize(size, size));
        QVERIFY(icon.hasAlphaChannel());
    }
    QCOMPARE(field(QStringLiteral("Package")), QStringLiteral("vovovuvudi"));
}

void TestPackage::desktopFilesPassValidators_data()
{
    QTest::addColumn<QString>("validator");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");

    // desktop-file-validate takes no options and prints nothing when the file is valid.
    QTest::newRow("desktop entry") << "desktop-file-validate" << QStringList()
                                   << QLatin1String("share/applications/") + appId + QLatin1String(".desktop");
    QTest::newRow("AppStream metainfo") << "appstreamcli"
                                        << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net"),
                                                       QStringLiteral("--pedantic")}
                                        << QLatin1String("share/metainfo/") + appId + QLatin1String(".metainfo.xml");
}

// Not even a hint or a pedantic note.
void TestPackage::desktopFilesPassValidators()
{
    QFETCH(QString, validator);
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);

    // The file is appended to the fetched copy of the row's arguments.
    const ToolResult result = runTool(validator, arguments << installed(file));
    QVERIFY2(result.exitCode == 0, result.output.constData());
    // Every printed line must be either blank or the success message, so warnings, infos and
    // pedantic notes all fail even with exit code 0.
    for (const QByteArray &line : result.output.split('\n'))
        QVERIFY2(line.isEmpty() || line.contains("Validation was successful."), line.constData());
}

void TestPackage::desktopEntryStartsTheProgram()
{
    QFile entry(installed(QLatin1String("share/applications/") + appId + QLatin1String(".desktop")));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    // The program takes one address.
    QVERIFY(
        text.contains(QRegularExpression(QStringLiteral("^Exec=VovovUvudi %u$"), QRegularExpression::MultilineOption)));
    QVERIFY(
        text.contains(QRegularExpression(QLatin1String("^Icon=") + QRegularExpression::escape(appId) + QLatin1Char('$'),
                                         QRegularExpression::MultilineOption)));
    QVERIFY(text.contains(
        QRegularExpression(QStringLiteral("^StartupWMClass=VovovUvudi$"), QRegularExpression::MultilineOption)));

    QFile metainfo(installed(QLatin1String("share/metainfo/") + appId + QLatin1String(".metainfo.xml")));
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    // The launchable ties the metainfo to the desktop entry by its file name.
    QVERIFY(metainfo.readAll().contains("<launchable type=\"desktop-id\">" + appId.toUtf8() + ".desktop</launchable>"));
}

// The unpacked program shows a local page and closes cleanly; everything it
// and the engine's processes load from the system comes from a package that
// the package's dependencies bring in.
void TestPackage::unpackedProgramRuns()
{
    TestServer server;
    QVERIFY(server.start());
    // Chinese text, so the page needs the CJK font too; a request once it is drawn.
    server.setPage(QStringLiteral("/page"),
                   "<title>Installed</title><p>复制链接</p>"
                   "<script>onload = () => requestAnimationFrame(() => fetch('/drawn'))</script>");

    ProgramRun run(installed(QStringLiteral("bin/VovovUvudi")));
    QVERIFY(run.start({server.url(QStringLiteral("/page")).toString()}));
    QVERIFY2(!run.waitForDialog().isEmpty(), run.standardError().constData());
    // Waiting for /drawn ensures the page has been painted, so its Chinese text has made the
    // renderer map a CJK font before the maps are read.
    QVERIFY(server.waitForRequest(QStringLiteral("/drawn")));
    // value(0) gives an empty title if no page is listed, which fails the comparison.
    QCOMPARE(run.pages().value(0).title, QStringLiteral("Installed"));

    // The engine's helper processes are included because pages are drawn there, and that is where
    // the fonts are mapped.
    const QSet<QString> loaded = owningPackages(mappedSystemFiles(QList<qint64>{run.pid()} + run.helperProcesses()));
    // These two checks show that the mapping-to-package lookup found the engine and the font at
    // all, so an empty result cannot pass the loop below.
    QVERIFY(loaded.contains(QLatin1String("qml-module-qtwebengine")));
    QVERIFY(loaded.contains(QLatin1String("fonts-wqy-zenhei")));
    const QStringList depends = packageNames(field(QStringLiteral("Depends")).toUtf8());
    const QStringList recommends = packageNames(field(QStringLiteral("Recommends")).toUtf8());
    // These library packages are expected among the dependencies computed into Depends.
    for (const char *computed : {"libqt5webengine5", "libqt5widgets5", "libc6"})
        QVERIFY2(depends.contains(QLatin1String(computed)), qPrintable(depends.join(QStringLiteral(", "))));
    // Recommends count as brought in, because they are installed by default.
    const QSet<QString> provided = dependencyClosure(depends + recommends);
    for (const QString &package : loaded)
        QVERIFY2(provided.contains(package) || isEssential(package),
                 qPrintable(package + QLatin1String(" is loaded but not brought in")));

    QCOMPARE(run.closeCleanly(20000), QString());
}

TEST_MAIN(TestPackage)
#include "tst_package.moc"
