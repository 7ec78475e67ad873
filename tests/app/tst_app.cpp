#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

namespace {

// Runs a helper to its end within a bound; the exit code when it ended, -1 when not.
int runTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr, int timeoutMs = 30000)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return -1;
    }
    if (output)
        *output = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

// The first mapped window whose title matches, waiting for it up to the bound.
QString waitForWindow(const QString &title)
{
    QByteArray output;
    if (runTool(QStringLiteral("xdotool"), {"search", "--sync", "--onlyvisible", "--name", title}, &output) != 0)
        return QString();
    return QString::fromLatin1(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
}

bool windowShown(const QString &title)
{
    return runTool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", title}) == 0;
}

// Asks the window to close as a window manager's close button does.
bool closeWindow(const QString &window)
{
    return runTool(QStringLiteral(XCLOSE_PATH), {window}) == 0;
}

} // namespace

class TestApp : public QObject
{
    Q_OBJECT

private slots:
    void startCopyAndClose_data();
    void startCopyAndClose();
};

void TestApp::startCopyAndClose_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("address"); // what the copy-link button copies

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
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(PROGRAM_PATH), arguments);
    QVERIFY(program.waitForStarted());
    const auto stop = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    });

    const QString window = waitForWindow(QStringLiteral("^VovovUvudi$"));
    QVERIFY2(!window.isEmpty(), program.readAll().constData());

    // Return presses the dialog's default button, the copy-link button; its
    // confirmation shows once the address is on the clipboard.
    QCOMPARE(runTool(QStringLiteral("xdotool"), {"key", "--window", window, "Return"}), 0);
    const QString box = waitForWindow(QStringLiteral("^提示$"));
    QVERIFY2(!box.isEmpty(), program.readAll().constData());
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), address);
    QVERIFY(closeWindow(box));
    QTRY_VERIFY(!windowShown(QStringLiteral("^提示$")));

    QVERIFY(closeWindow(window));
    QVERIFY2(program.waitForFinished(20000), "the program did not exit after its window closed");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(TestApp)
#include "tst_app.moc"
