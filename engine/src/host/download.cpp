#include "host/download.h"

#include <QDir>
#include <QFileDialog>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <cstdio>

#include "host/download_window.h"
#include "host/file_dialogs.h"
#include "host/host_window.h"
#include "page/meta_access.h"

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

}  // namespace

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
    saveDialog_->setObjectName(QStringLiteral("downloadSaveDialog"));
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
        finish(tr("Saved as %1").arg(DownloadWindow::shownName(QDir::toNativeSeparators(target_))));
    else
        finish(
            tr("The file could not be saved as %1.").arg(DownloadWindow::shownName(QDir::toNativeSeparators(target_))));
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

}  // namespace engine
