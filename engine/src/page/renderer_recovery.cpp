#include "page/renderer_recovery.h"

#include <QQuickItem>
#include <QQuickView>
#include <QUrl>
#include <csignal>

#include "page/meta_access.h"
#include "page/shown_address.h"

namespace engine {
namespace {

// A second death within this time of the reload shows the message instead.
constexpr qint64 kSecondDeathMs = 10000;

// Why the page's process ended, from the name of its
// WebEngineView.RenderProcessTerminationStatus. Measured: this engine hands on
// Chromium's status under the name of the value with the same number, and
// Chromium's order swaps two of them, so a killed process comes as
// "CrashedTerminationStatus" and a crashed one as "KilledTerminationStatus".
// The exit code is the signal's number:
//   kill -KILL, kill -TERM            CrashedTerminationStatus, 9 or 15
//   SIGSEGV                           KilledTerminationStatus, 11
//   the page's script out of memory  KilledTerminationStatus, 6 (the script engine aborts)
QString reasonFor(const QByteArray &status, int exitCode)
{
    if (status == "CrashedTerminationStatus")
        return RendererRecovery::tr("its process was killed");
    if (status == "KilledTerminationStatus")
        return exitCode == SIGABRT ? RendererRecovery::tr("its process ran out of memory")
                                   : RendererRecovery::tr("its process crashed");
    if (status == "AbnormalTerminationStatus")
        return RendererRecovery::tr("its process ended with exit code %1").arg(exitCode);
    return RendererRecovery::tr("its process ended");
}

QString stoppedPage(const QUrl &address, const QString &reason, bool answersForm)
{
    const QString shown = shownAddress(address.toString(QUrl::FullyEncoded));
    const QString title = RendererRecovery::tr("Page stopped");
    QString text = RendererRecovery::tr("The page %1 stopped: %2.").arg(shown.toHtmlEscaped(), reason);
    if (answersForm)
        text += QLatin1Char(' ')
                + RendererRecovery::tr("It was the answer to a form; it is not loaded again, which would send the "
                                       "form again.");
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
    const bool answersForm = page->property("answersForm").toBool();
    if (answersForm || (sinceReload_.isValid() && sinceReload_.elapsed() < kSecondDeathMs)) {
        sinceReload_.invalidate();
        const QUrl address = page->property("url").toUrl();
        const QString reason = reasonFor(enumKey(page, "RenderProcessTerminationStatus", status), exitCode);
        QMetaObject::invokeMethod(page, "loadHtml", Q_ARG(QString, stoppedPage(address, reason, answersForm)),
                                  Q_ARG(QUrl, QUrl()));
        return;
    }
    sinceReload_.start();
    QMetaObject::invokeMethod(page, "reload");
}

}  // namespace engine
