/*
 * Runs UI-thread tasks on the Qt event loop: a posted task becomes a queued call on the
 * application object, and closure tasks wrap a std::function. Only TID_UI is served, and only once
 * a QCoreApplication exists.
 */
#include "cef_task.h"

#include <QCoreApplication>
#include <QThread>

namespace {

class ClosureTask : public CefTask {
public:
    explicit ClosureTask(std::function<void()> closure) : closure_(std::move(closure)) {}

    void Execute() override
    {
        // An empty closure makes Execute do nothing.
        if (closure_)
            closure_();
    }

private:
    std::function<void()> closure_;

    IMPLEMENT_REFCOUNTING(ClosureTask);
};

}  // namespace

bool CefCurrentlyOn(CefThreadId thread)
{
    const QCoreApplication *application = QCoreApplication::instance();
    // Every thread id other than TID_UI gives false.
    return thread == TID_UI && application && QThread::currentThread() == application->thread();
}

bool CefPostTask(CefThreadId thread, CefRefPtr<CefTask> task)
{
    QCoreApplication *application = QCoreApplication::instance();
    // Nothing is queued for another thread id, a missing application or a null task.
    if (thread != TID_UI || !application || !task)
        return false;
    return QMetaObject::invokeMethod(
        application,
        [task = std::move(task)]() mutable {
            task->Execute();
            // Whatever the task binds goes now, not whenever Qt frees the queued call.
            task = nullptr;
        },
        Qt::QueuedConnection);
}

CefRefPtr<CefTask> CefCreateClosureTask(std::function<void()> closure)
{
    return new ClosureTask(std::move(closure));
}
