#include "downloads.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QtWebEngine/QQuickWebEngineProfile>
#include <cstdio>
#include <utility>

#include "file_dialogs.h"
#include "host_window.h"
#include "page_host.h"
#include "page_view.h"

namespace engine {
namespace {

// Puts the fetched file where the user chose, replacing what the user agreed
// to replace. On one file system that is a single step; elsewhere a copy that
// replaces the old file only once it is whole.
bool moveFile(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    QFile source(from);
    QSaveFile copy(to);
    if (!source.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly))
        return false;
    while (!source.atEnd()) {
        const QByteArray block = source.read(1 << 20);
        if (block.isEmpty() || copy.write(block) != block.size()) {
            copy.cancelWriting();
            return false;
        }
    }
    return copy.commit();
}

// A name or path as the download's window shows it: a long one loses its
// middle, so that the window fits the screen.
QString shownName(const QString &name)
{
    constexpr int kShownLength = 80;
    if (name.size() <= kShownLength)
        return name;
    return name.left(kShownLength / 2) + QChar(0x2026) + name.right(kShownLength / 2 - 1);
}

// The page view a download comes from; null when the page has gone.
QQuickView *pageViewOf(const QObject *item)
{
    auto *view = qobject_cast<QQuickItem *>(item->property("view").value<QObject *>());
    return view ? qobject_cast<QQuickView *>(view->window()) : nullptr;
}

}  // namespace

DownloadWindow::DownloadWindow(const QString &name, QWindow *pageWindow)
    : status_(new QLabel(this))
    , progress_(new QProgressBar(this))
    , button_(new QPushButton(tr("Cancel"), this))
{
    setWindowTitle(tr("Download"));
    placeOver(this, pageWindow);
    auto *layout = new QVBoxLayout(this);
    auto *file = new QLabel(shownName(name), this);
    file->setTextFormat(Qt::PlainText);
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setMinimumWidth(320);
    layout->addWidget(file);
    layout->addWidget(progress_);
    layout->addWidget(status_);
    layout->addWidget(button_, 0, Qt::AlignRight);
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

Download::Download(QObject *item, const QString &folder, QObject *parent)
    : QObject(parent)
    , folder_(folder)
    , name_(item->property("downloadFileName").toString())
{
    if (auto *view = qobject_cast<QQuickItem *>(item->property("view").value<QObject *>()))
        pageWindow_ = view->window();
    // The question belongs to the page: when it goes first, so does the download.
    if (pageWindow_) {
        connect(pageWindow_, &QObject::destroyed, this, [this] {
            if (saveDialog_)
                deleteLater();
        });
    }
    follow(item);
    // No further than the engine has already received until the user has chosen.
    QMetaObject::invokeMethod(item, "pause");

    saveDialog_ = newSaveDialog(pageWindow_, tr("Save file"), name_);
    connect(saveDialog_, &QDialog::finished, this, [this](int result) {
        QFileDialog *dialog = saveDialog_;
        const QString target = result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
        deleteToolkitDialogLater(dialog);
        if (!target.isEmpty()) {
            onTargetChosen(target);
            return;
        }
        // Cancelled before it began: nothing to show.
        if (item_) {
            item_->disconnect(this);
            QMetaObject::invokeMethod(item_, "cancel");
        }
        deleteLater();
    });
    present(saveDialog_);
}

Download::~Download()
{
    if (item_ && !item_->property("isFinished").toBool()) {
        item_->disconnect(this);
        QMetaObject::invokeMethod(item_, "cancel");
    }
    if (saveDialog_)
        deleteToolkitDialog(saveDialog_);
    delete window_;
    QDir(folder_).removeRecursively();
}

void Download::adopt(QObject *item)
{
    if (item_)
        item_->disconnect(this);
    follow(item);
    if (target_.isEmpty())
        QMetaObject::invokeMethod(item, "pause");
}

QWidget *Download::question() const
{
    return saveDialog_;
}

void Download::follow(QObject *item)
{
    item_ = item;
    connect(item, SIGNAL(stateChanged()), this, SLOT(onStateChanged()));
    connect(item, SIGNAL(receivedBytesChanged()), this, SLOT(onProgress()));
    connect(item, SIGNAL(totalBytesChanged()), this, SLOT(onProgress()));
}

void Download::onTargetChosen(const QString &target)
{
    target_ = target;
    showWindow();
    if (!item_)
        return;
    if (enumPropertyKey(item_, "state") == "DownloadCompleted") {
        save();
        return;
    }
    QMetaObject::invokeMethod(item_, "resume");
    onProgress();
}

void Download::showWindow()
{
    if (window_)
        return;
    window_ = new DownloadWindow(target_.isEmpty() ? name_ : target_, pageWindow_);
    connect(window_, &DownloadWindow::cancelRequested, this, [this] {
        if (item_)
            QMetaObject::invokeMethod(item_, "cancel");
    });
    window_->show();
}

void Download::onProgress()
{
    if (window_ && item_)
        window_->showProgress(item_->property("receivedBytes").toLongLong(),
                              item_->property("totalBytes").toLongLong());
}

void Download::onStateChanged()
{
    const QByteArray state = enumPropertyKey(item_, "state");
    if (state == "DownloadCompleted") {
        if (!target_.isEmpty())
            save();
    } else if (state == "DownloadCancelled") {
        finish(tr("The download was cancelled."));
    } else if (state == "DownloadInterrupted") {
        finish(tr("The download failed: %1").arg(item_->property("interruptReasonString").toString()));
    }
}

void Download::save()
{
    const QString fetched =
        QDir(item_->property("downloadDirectory").toString()).filePath(item_->property("downloadFileName").toString());
    if (moveFile(fetched, target_))
        finish(tr("Saved as %1").arg(shownName(QDir::toNativeSeparators(target_))));
    else
        finish(tr("The file could not be saved as %1.").arg(shownName(QDir::toNativeSeparators(target_))));
}

void Download::finish(const QString &text)
{
    // The end stands; what the engine reports afterwards (its counters reset) does not change it.
    if (item_)
        item_->disconnect(this);
    QDir(folder_).removeRecursively();
    if (saveDialog_) {
        // Failed before the user chose: nothing to save any more.
        saveDialog_->disconnect(this);
        deleteToolkitDialogLater(saveDialog_);
    }
    showWindow();
    window_->showEnd(text);
    // Once the end has been seen, the download is done with.
    connect(window_, &QDialog::finished, this, &QObject::deleteLater);
}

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
