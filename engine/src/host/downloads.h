#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include "host/fetch_folder.h"

class QQuickWebEngineDownloadItem;
class QQuickWebEngineProfile;

namespace engine {

class Download;

// The engine's downloads, each saved where the user chooses.
class Downloads : public QObject {
    Q_OBJECT

public:
    Downloads(QQuickWebEngineProfile *profile, QObject *parent);
    // Unfinished downloads are cancelled; nothing fetched stays.
    ~Downloads() override;

private slots:
    void onRequested(QQuickWebEngineDownloadItem *download);
    void onDownloadGone();

private:
    // Where downloads are fetched before they are saved, while any runs.
    FetchFolder fetched_;
    QHash<quint32, QPointer<Download>> downloads_;
};

}  // namespace engine
