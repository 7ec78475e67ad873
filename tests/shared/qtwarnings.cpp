#include "qtwarnings.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>
#include <QtTest/private/qtestlog_p.h>
#include <QtTest>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

struct ExpectedMessage {
    const char *category;
    const char *pattern;  // matches the whole message
};

// The messages expected in every test program and in the probes, and why.
// Narrow: a message that only looks like one of these is still a failure.
const ExpectedMessage kExpected[] = {
    // The suite runs outside a login session (as root in a container), where
    // nothing sets XDG_RUNTIME_DIR; Qt says so whenever the runtime folder is
    // asked for: by the platform plugin as the application starts, by the
    // desktop's opener.
    {"default", R"(QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-[^/']+')"},
    // The engine announces its DevTools server, as a warning, whenever a run
    // asks for one with --remote-debugging-port, as the tests that drive a
    // page through it do.
    {"default", R"(Remote debugging server started successfully\. Try pointing a Chromium-based browser to )"
                R"(http://127\.0\.0\.1:\d+\n?)"},
};

bool isExpected(const QMessageLogContext &context, const QString &message)
{
    static const std::vector<std::pair<QByteArray, QRegularExpression>> expected = [] {
        std::vector<std::pair<QByteArray, QRegularExpression>> compiled;
        for (const ExpectedMessage &entry : kExpected)
            compiled.emplace_back(entry.category, QRegularExpression(QRegularExpression::anchoredPattern(
                                                      QString::fromUtf8(entry.pattern))));
        return compiled;
    }();
    const QByteArray category(context.category ? context.category : "default");
    for (const auto &entry : expected) {
        if (entry.first == category && entry.second.match(message).hasMatch())
            return true;
    }
    return false;
}

std::mutex g_mutex;
// The handler before watch(): Qt's own, which prints.
QtMessageHandler g_qtDefault = nullptr;
// The handler this one passes every message on to: QtTest's while the test
// functions run, Qt's own otherwise.
QtMessageHandler g_next = nullptr;
bool g_testsRunning = false;

struct Unexpected {
    QString text;
    QByteArray file;
    int line;
    // From another thread while the test functions ran: the running test
    // function takes it once its event loop runs.
    bool forRunningTest = false;
};
// Unexpected messages not reported inside a test function yet.
QList<Unexpected> g_unreported;

// The thread main() runs on, which runs the test functions.
QThread *g_mainThread = nullptr;

bool onMainThread()
{
    return QThread::currentThread() == g_mainThread;
}

QString describe(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QString text = QStringLiteral("Unexpected Qt %1: \"%2\"")
                       .arg(type == QtWarningMsg ? QStringLiteral("warning") : QStringLiteral("critical message"))
                       .arg(message);
    if (context.category && qstrcmp(context.category, "default") != 0)
        text += QStringLiteral(" (category %1)").arg(QString::fromUtf8(context.category));
    if (!onMainThread())
        text += QStringLiteral(" (on a thread other than the main one)");
    return text;
}

// Fails the running test function with the messages other threads left it.
void reportToRunningTest()
{
    if (!QTest::currentTestFunction())
        return;
    QList<Unexpected> messages;
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        for (auto it = g_unreported.begin(); it != g_unreported.end();) {
            if (it->forRunningTest) {
                messages << *it;
                it = g_unreported.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Unexpected &message : qAsConst(messages))
        QTest::qFail(qPrintable(message.text), message.file.constData(), message.line);
}

void fail(Unexpected message)
{
    if (onMainThread() && QTest::currentTestFunction()) {
        QTest::qFail(qPrintable(message.text), message.file.constData(), message.line);
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        message.forRunningTest = g_testsRunning && !onMainThread();
        g_unreported << message;
    }
    if (message.forRunningTest)
        QMetaObject::invokeMethod(QCoreApplication::instance(), reportToRunningTest, Qt::QueuedConnection);
}

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // QtTest's handler passes messages down to the one before it (this one)
    // once its logging has stopped, perhaps while this one is calling it.
    static thread_local bool handling = false;
    if (handling) {
        g_qtDefault(type, context, message);
        return;
    }
    handling = true;
    bool unexpected = false;
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        // QtTest's handler swallows a message QTest::ignoreMessage named, and
        // strikes the name off its list.
        const int ignoresBefore = g_testsRunning ? QTestLog::unhandledIgnoreMessages() : 0;
        g_next(type, context, message);
        const bool ignored = g_testsRunning && QTestLog::unhandledIgnoreMessages() < ignoresBefore;
        unexpected = (type == QtWarningMsg || type == QtCriticalMsg) && !ignored && !isExpected(context, message);
    }
    if (unexpected)
        fail({describe(type, context, message), context.file ? context.file : "(unknown file)", context.line});
    handling = false;
}

}  // namespace

namespace QtWarnings {

void watch()
{
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_mainThread = QThread::currentThread();
    g_qtDefault = qInstallMessageHandler(handle);
    g_next = g_qtDefault;
}

int exec(QObject *testObject, int argc, char **argv)
{
    QTest::qInit(testObject, argc, argv);
    QtMessageHandler testlib;
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        testlib = qInstallMessageHandler(handle);
        g_next = testlib;
        g_testsRunning = true;
    }
    const int result = QTest::qRun();
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        qInstallMessageHandler(testlib);
        g_next = g_qtDefault;
        g_testsRunning = false;
    }
    // QtTest puts back the handler before its own: this one.
    QTest::qCleanup();
    return result;
}

int finish(int result)
{
    const std::lock_guard<std::mutex> lock(g_mutex);
    for (const Unexpected &message : qAsConst(g_unreported))
        std::fprintf(stderr, "FAIL!  : %s\n", qPrintable(message.text));
    return g_unreported.isEmpty() || result != 0 ? result : 1;
}

}  // namespace QtWarnings
