#pragma once

#include <QEventLoop>
#include <QTimer>
#include <QWindow>
#include <functional>

// Runs the event loop until the condition holds, at most timeoutMs; true when
// it holds. The condition is checked every few milliseconds while the loop
// keeps running: the engine works only in a running loop, and waits that sleep
// between their checks (QTRY_*, qWaitFor) starve it.
inline bool spinUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(5);
    loop.exec();
    return condition();
}

// Compares once actual equals expected or timeoutMs has passed, whichever comes
// first: what QTRY_COMPARE_WITH_TIMEOUT does, waiting as spinUntil does.
#define SPIN_COMPARE(actual, expected, timeoutMs)                     \
    do {                                                              \
        spinUntil([&] { return (actual) == (expected); }, timeoutMs); \
        QCOMPARE(actual, expected);                                   \
    } while (false)

// Until the window is exposed: QTest::qWaitForWindowExposed, waiting as spinUntil does.
inline bool spinUntilExposed(const QWindow *window, int timeoutMs = 5000)
{
    return window && spinUntil([window] { return window->isExposed(); }, timeoutMs);
}
