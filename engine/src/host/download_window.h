#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QWindow;

namespace engine {

// A small window that shows how a download goes, and how it ended.
class DownloadWindow : public QDialog {
    Q_OBJECT

public:
    DownloadWindow(const QString &name, QWindow *pageWindow);

    void showProgress(qint64 received, qint64 total);
    void showEnd(const QString &text);

    // A name or path as the window shows it: a long one loses its middle, so
    // that the window fits the screen.
    static QString shownName(const QString &name);

signals:
    void cancelRequested();

private:
    QLabel *status_;
    QProgressBar *progress_;
    QPushButton *button_;
    bool ended_ = false;
};

}  // namespace engine
