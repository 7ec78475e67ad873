#include "file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include "host_window.h"

namespace engine {
namespace {

// The user's download folder, or the home folder when there is none.
QString downloadFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

}  // namespace

QFileDialog *newSaveDialog(QWindow *pageWindow, const QString &title, const QString &suggestedName)
{
    auto *dialog = new QFileDialog;
    dialog->setWindowTitle(title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(downloadFolder());
    dialog->selectFile(QDir(downloadFolder()).filePath(suggestedName));
    placeOver(dialog, pageWindow);
    return dialog;
}

void deleteToolkitDialog(QDialog *dialog)
{
    // Settings of the user's scope are written only while the dialog goes, on
    // this thread: for that moment they point where nothing can be written.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    delete dialog;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

void deleteToolkitDialogLater(QDialog *dialog)
{
    QTimer::singleShot(0, dialog, [dialog] { deleteToolkitDialog(dialog); });
}

}  // namespace engine
