#include "renderer_recovery.h"

#include <QQuickItem>
#include <QQuickView>
#include <QUrl>
#include <csignal>

#include "shown_address.h"

namespace engine {
namespace {

// A second death within this time of the reload shows the message instead.
constexpr qint64 kSecondDeathMs = 10000;

// The termination statuses as the engine reports them. Measured: the values
// follow Chromium's order, not the names WebEngineView gives them (2 is
// "Crashed" there), and the exit code is the signal's number:
//   kill -KILL, kill -TERM            2, 9 or 15
//   SIGSEGV                           3, 11
//   the page's script out of memory  3, 6 (the script engine aborts)
constexpr int kEndedWithError = 1;
constexpr int kKilled = 2;
constexpr int kCrashed = 3;

QString reasonFor(int status, int exitCode)
{
    switch (status) {
    case kKilled:
        return RendererRecovery::tr("its process was killed");
    case kCrashed:
        return exitCode == SIGABRT ? RendererRecovery::tr("its process ran out of memory")
                                   : RendererRecovery::tr("its process crashed");
    case kEndedWithError:
        return RendererRecovery::tr("its process ended with exit code %1").arg(exitCode);
    default:
        return RendererRecovery::tr("its process ended");
    }
}

QString stoppedPage(const QUrl &address, const QString &reason)
{
    const QString shown = shownAddress(address.toString(QUrl::FullyEncoded));
    const QString title = RendererRecovery::tr("Page stopped");
    const QString text = RendererRecovery::tr("The page %1 stopped: %2.").arg(shown.toHtmlEscaped(), reason);
    return QStringLiteral("<!DOCTYPE html><meta charset=\"utf-8\"><title>%1</title><p>%2</p>").arg(title, text);
}

}  // namespace

RendererRecovery::RendererRecovery(QQuickView *view) : QObject(view), view_(view)
{
    // Answered from the event loop: the engine is still taking the dead
    // process apart while it tells, and a load started now may never end.
    connect(view->rootObject(), SIGNAL(rendererDied(int, int)), this, SLOT(onRendererDied(int, int)),
            Qt::QueuedConnection);
}

void RendererRecovery::onRendererDied(int status, int exitCode)
{
    QObject *page = view_->rootObject();
    if (sinceReload_.isValid() && sinceReload_.elapsed() < kSecondDeathMs) {
        sinceReload_.invalidate();
        const QUrl address = page->property("url").toUrl();
        QMetaObject::invokeMethod(page, "loadHtml", Q_ARG(QString, stoppedPage(address, reasonFor(status, exitCode))),
                                  Q_ARG(QUrl, QUrl()));
        return;
    }
    sinceReload_.start();
    QMetaObject::invokeMethod(page, "reload");
}

}  // namespace engine
