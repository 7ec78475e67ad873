#include "host/downloads.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickView>
#include <QtWebEngine/QQuickWebEngineProfile>
#include <utility>

#include "host/download.h"
#include "host/file_dialogs.h"
#include "host/host_window.h"
#include "host/page_host.h"

namespace engine {
namespace {

// The page view a download comes from; null when the page has gone.
QQuickView *pageViewOf(const QObject *item)
{
    auto *view = qobject_cast<QQuickItem *>(item->property("view").value<QObject *>());
    return view ? qobject_cast<QQuickView *>(view->window()) : nullptr;
}

}  // namespace

Downloads::Downloads(QQuickWebEngineProfile *profile, QObject *parent) : QObject(parent)
{
    FetchFolder::removeLeftovers();
    connect(profile, SIGNAL(downloadRequested(QQuickWebEngineDownloadItem *)), this,
            SLOT(onRequested(QQuickWebEngineDownloadItem *)));
}

Downloads::~Downloads()
{
    // Each one going tells onDownloadGone.
    const QHash<quint32, QPointer<Download>> downloads = std::exchange(downloads_, {});
    for (const QPointer<Download> &download : downloads)
        delete download.data();
}

void Downloads::onRequested(QQuickWebEngineDownloadItem *download)
{
    // The item's class is not public: a QObject (its only base), used through its meta-object.
    QObject *item = reinterpret_cast<QObject *>(download);
    // A download left unaccepted is dropped: without widgets there is nobody to ask.
    if (!canShowWidgets())
        return;
    const quint32 id = item->property("id").toUInt();
    // A download the engine could not resume starts again under its old number,
    // as a new item; the user has been asked about it already.
    Download *known = downloads_.value(id);
    PageHost *host = known ? nullptr : PageHost::of(pageViewOf(item));
    if (host && !host->admitsDownload())
        return;
    const QString fetched = fetched_.acquire();
    if (fetched.isEmpty())
        return;
    const QString folder = QDir(fetched).filePath(QString::number(id));
    QDir().mkpath(folder);
    item->setProperty("downloadDirectory", folder);
    // Fetched under a safe name too: the page's name could point out of the folder.
    item->setProperty("downloadFileName", safeFileName(item->property("suggestedFileName").toString()));
    QMetaObject::invokeMethod(item, "accept");
    if (known) {
        known->adopt(item);
        return;
    }
    auto *asked = new Download(item, folder, this);
    connect(asked, &QObject::destroyed, this, &Downloads::onDownloadGone);
    downloads_.insert(id, asked);
    if (host)
        host->asksAboutDownload(asked->question());
}

void Downloads::onDownloadGone()
{
    for (auto it = downloads_.begin(); it != downloads_.end();) {
        if (it.value())
            ++it;
        else
            it = downloads_.erase(it);
    }
    if (downloads_.isEmpty())
        fetched_.release();
}

}  // namespace engine
