/*
 * Builds a dialog with the file's name, a progress bar, a status line and one button. Its owner
 * feeds it byte counts through showProgress and a final text through showEnd. showEnd switches the
 * button from emitting cancelRequested to closing the dialog with accept.
 */
#include "host/download_window.h"

#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "host/host_window.h"

namespace engine {

DownloadWindow::DownloadWindow(const QString &name, QWindow *pageWindow)
    : status_(new QLabel(this))
    , progress_(new QProgressBar(this))
    , button_(new QPushButton(tr("Cancel"), this))
{
    setObjectName(QStringLiteral("downloadWindow"));
    setWindowTitle(tr("Download"));
    placeOver(this, pageWindow);
    auto *layout = new QVBoxLayout(this);
    auto *file = new QLabel(shownName(name), this);
    file->setObjectName(QStringLiteral("downloadFileLabel"));
    status_->setObjectName(QStringLiteral("downloadStatusLabel"));
    progress_->setObjectName(QStringLiteral("downloadProgressBar"));
    // Cancel while the download runs, Close once it has ended.
    button_->setObjectName(QStringLiteral("downloadButton"));
    file->setTextFormat(Qt::PlainText);
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setMinimumWidth(320);
    layout->addWidget(file);
    layout->addWidget(progress_);
    layout->addWidget(status_);
    layout->addWidget(button_, 0, Qt::AlignRight);
    // The same button serves both phases: before showEnd it only asks for cancellation and leaves
    // the window open.
    connect(button_, &QPushButton::clicked, this, [this] {
        if (ended_)
            accept();
        else
            emit cancelRequested();
    });
}

void DownloadWindow::showProgress(qint64 received, qint64 total)
{
    const QLocale locale;
    // A total of zero or less counts as unknown and shows a busy bar with no percentage; 512 of
    // 2048 bytes gives 25.
    if (total > 0) {
        progress_->setRange(0, 100);
        progress_->setValue(int(received * 100 / total));
        status_->setText(tr("%1 of %2").arg(locale.formattedDataSize(received), locale.formattedDataSize(total)));
    } else {
        progress_->setRange(0, 0);
        status_->setText(locale.formattedDataSize(received));
    }
}

void DownloadWindow::showEnd(const QString &text)
{
    ended_ = true;
    progress_->hide();
    status_->setText(text);
    button_->setText(tr("Close"));
    show();
}

QString DownloadWindow::shownName(const QString &name)
{
    constexpr int kShownLength = 80;
    if (name.size() <= kShownLength)
        return name;
    // An 81-character name keeps its first 40 and last 39 characters around one ellipsis, 80 in
    // all.
    return name.left(kShownLength / 2) + QChar(0x2026) + name.right(kShownLength / 2 - 1);
}

}  // namespace engine
