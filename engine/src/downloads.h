#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include "fetch_folder.h"

class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QQuickWebEngineDownloadItem;
class QQuickWebEngineProfile;
class QWindow;

namespace engine {

// A small window that shows how a download goes, and how it ended.
class DownloadWindow : public QDialog {
    Q_OBJECT

public:
    DownloadWindow(const QString &name, QWindow *pageWindow);

    void showProgress(qint64 received, qint64 total);
    void showEnd(const QString &text);

signals:
    void cancelRequested();

private:
    QLabel *status_;
    QProgressBar *progress_;
    QPushButton *button_;
    bool ended_ = false;
};

// One download: the engine fetches it into a private folder, paused, while the
// user picks where to save it; it goes there only once it is complete. Cancel,
// a failure or the program's end leave nothing behind.
class Download : public QObject {
    Q_OBJECT

public:
    Download(QObject *item, const QString &folder, QObject *parent);
    ~Download() override;

    // Goes on with the engine's new item for the same download.
    void adopt(QObject *item);
    // The question where to save it, while it is asked.
    QWidget *question() const;

private slots:
    void onStateChanged();
    void onProgress();

private:
    void follow(QObject *item);
    void onTargetChosen(const QString &target);
    void save();
    void finish(const QString &text);
    void showWindow();

    QPointer<QObject> item_;
    QString folder_;
    QString name_;
    QString target_;
    QPointer<QWindow> pageWindow_;
    QPointer<QFileDialog> saveDialog_;
    QPointer<DownloadWindow> window_;
};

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
