#pragma once

#include <QString>

class QDialog;
class QFileDialog;
class QWindow;

namespace engine {

// A name a page suggests for a file, made safe to propose: no folders, no
// hidden file, no control or text-direction characters, no longer than a file
// system takes (cut before the extension); "download" when nothing is left.
QString safeFileName(const QString &suggested);

// The user's download folder: the desktop's setting, ~/Downloads when there is
// none or it names the home folder (or above). Created when missing.
QString downloadFolder();

// The name in the folder, or the first of "name (1).ext", "name (2).ext", ...
// that is free there: a proposal never replaces a file.
QString freeFileName(const QString &folder, const QString &name);

// The desktop's save dialog over the program's window that holds the page,
// starting in the user's download folder with the suggested name made safe
// and free there; not yet shown.
QFileDialog *newSaveDialog(QWindow *pageWindow, const QString &title, const QString &suggestedName);

// Deletes one of the toolkit's file or colour dialogs. As they go they record
// the folders and colours they saw in the user's settings; this program writes
// nothing into the user's home unasked, so that record is dropped.
void deleteToolkitDialog(QDialog *dialog);

// Deletes it that way once control is back in the event loop (from its own signals).
void deleteToolkitDialogLater(QDialog *dialog);

}  // namespace engine
