#pragma once

#include <QObject>
#include <QPointer>

class QFileDialog;
class QWidget;
class QWindow;

namespace engine {

class DownloadWindow;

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

}  // namespace engine
