#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

#include "programrun.h"
#include "spin.h"

class TestApp : public QObject {
    Q_OBJECT

private slots:
    void startCopyAndClose_data();
    void startCopyAndClose();
};

void TestApp::startCopyAndClose_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("address");  // what the copy-link button copies

    // A closed local port: whatever the browser area tries stays on this machine.
    QTest::newRow("no argument") << QStringList() << QString("");
    QTest::newRow("one argument") << QStringList{"http://127.0.0.1:1/watch?v=1&t=2"}
                                  << QStringLiteral("http://127.0.0.1:1/watch?v=1&t=2");
    QTest::newRow("two arguments") << QStringList{"http://127.0.0.1:1/first", "http://127.0.0.1:1/second"}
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

QTEST_MAIN(TestApp)
#include "tst_app.moc"
