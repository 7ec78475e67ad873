#include "runtime/first_paint.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>

#include "api/native_window.h"
#include "cef_task.h"

namespace engine {
namespace {

// A window manager maps and exposes a new window within milliseconds.
constexpr int kLatestMs = 250;

// Waits for the first expose of a top-level window; its paint follows in the
// same event, so the task is queued behind it.
class FirstPaint : public QObject {
public:
    FirstPaint(QWindow *topLevel, std::function<void()> task) : QObject(topLevel), task_(std::move(task))
    {
        topLevel->installEventFilter(this);
        QTimer::singleShot(kLatestMs, this, &FirstPaint::run);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed())
            QMetaObject::invokeMethod(this, &FirstPaint::run, Qt::QueuedConnection);
        return false;
    }

private:
    void run()
    {
        if (!task_)
            return;
        std::function<void()> task = std::move(task_);
        task_ = nullptr;
        deleteLater();
        task();
    }

    std::function<void()> task_;
};

}  // namespace

void afterFirstPaint(QWindow *window, std::function<void()> task)
{
    QWindow *topLevel = topLevelWindowOf(window);
    if (topLevel && topLevel->isVisible() && !topLevel->isExposed())
        new FirstPaint(topLevel, std::move(task));
    else
        CefPostTask(TID_UI, CefCreateClosureTask(std::move(task)));
}

}  // namespace engine
