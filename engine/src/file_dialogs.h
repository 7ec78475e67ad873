#pragma once

#include <QString>

class QDialog;
class QFileDialog;
class QWindow;

namespace engine {

// The desktop's save dialog over the program's window that holds the page,
// starting in the user's download folder with the suggested name; not yet shown.
QFileDialog *newSaveDialog(QWindow *pageWindow, const QString &title, const QString &suggestedName);

// Deletes one of the toolkit's file or colour dialogs. As they go they record
// the folders and colours they saw in the user's settings; this program writes
// nothing into the user's home unasked, so that record is dropped.
void deleteToolkitDialog(QDialog *dialog);

// Deletes it that way once control is back in the event loop (from its own signals).
void deleteToolkitDialogLater(QDialog *dialog);

}  // namespace engine
