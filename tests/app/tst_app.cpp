#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

#include "programrun.h"
#include "spin.h"
#include "testmain.h"

class TestApp : public QObject {
    Q_OBJECT

private slots:
    void startCopyAndClose_data();
    void startCopyAndClose();
    void choiceKeptNowhereIsSaid();
};

void TestApp::startCopyAndClose_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("address");  // what the copy-link button copies

    // A closed local port: whatever the browser area tries stays on this machine.
    QTest::newRow("no argument") << QStringList() << QString();
    QTest::newRow("one argument") << QStringList{QStringLiteral("http://127.0.0.1:1/watch?v=1&t=2")}
                                  << QStringLiteral("http://127.0.0.1:1/watch?v=1&t=2");
    QTest::newRow("two arguments") << QStringList{QStringLiteral("http://127.0.0.1:1/first"),
                                                  QStringLiteral("http://127.0.0.1:1/second")}
                                   << QStringLiteral("http://127.0.0.1:1/first");
    QTest::newRow("non-ASCII address") << QStringList{QStringLiteral("http://127.0.0.1:1/视频/中文?q=ä€")}
                                       << QStringLiteral("http://127.0.0.1:1/视频/中文?q=ä€");
}

void TestApp::startCopyAndClose()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, address);

    QGuiApplication::clipboard()->setText(QStringLiteral("before the program copies"));
    ProgramRun run;
    // The command line holds the row's arguments and nothing else, so "no
    // argument" and "two arguments" are just that.
    QVERIFY(run.startWithoutDevTools(arguments));
    QVERIFY2(!run.waitForDialog().isEmpty(), run.standardError().constData());

    QCOMPARE(run.useCopyButton(), QString());
    // The program owns what it copied; the clipboard holds it only while the program runs.
    SPIN_COMPARE(QGuiApplication::clipboard()->text(), address, 5000);

    QCOMPARE(run.closeCleanly(20000), QString());
}

// Neither place takes the box's change: a directory where the lock beside the
// executable goes, and a configuration directory that is a file. The program
// says so once on stderr, and goes on answering at once.
void TestApp::choiceKeptNowhereIsSaid()
{
    QTemporaryDir scratch;
    const QString configHome = scratch.filePath(QStringLiteral("config"));
    QFile file(configHome);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    ProgramRun run;
    run.setEnvironmentVariable(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    const QString lock = run.storedChoiceFile() + QStringLiteral(".lock");
    QVERIFY(QDir().mkdir(lock));
    const QString said = QStringLiteral("VovovUvudi: the state of \"勾选不再弹窗\" could not be saved: ")
                         + run.storedChoiceFile()
                         + QStringLiteral(": something other than a lock file is in the "
                                          "place of its lock; ")
                         + configHome + QStringLiteral("/VovovUvudi/whetherToPush.ini: its folder cannot be made");
    run.expectStandardError(QRegularExpression::escape(said));
    QVERIFY(run.startWithoutDevTools({QStringLiteral("http://127.0.0.1:1/")}));
    QVERIFY2(!run.waitForDialog().isEmpty(), run.standardError().constData());

    QVERIFY(run.clickCheckBox());
    QVERIFY(spinUntil([&] { return run.standardError().contains("could not be saved"); }));
    QVERIFY(run.clickCheckBox());
    QCOMPARE(run.useCopyButton(1000), QString());
    QCOMPARE(QString::fromUtf8(run.standardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), QStringList{said});
    QVERIFY(!QFileInfo::exists(run.storedChoiceFile()));
    QVERIFY(QFileInfo(lock).isDir());
    QCOMPARE(run.closeCleanly(), QString());
}

TEST_MAIN(TestApp)
#include "tst_app.moc"
