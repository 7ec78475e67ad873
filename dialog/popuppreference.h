#ifndef POPUPPREFERENCE_H
#define POPUPPREFERENCE_H

// The user's "do not pop up again" choice, kept as the key VideoActivePopup
// in whetherToPush.ini beside the executable. Every call opens and closes the
// file on its own, so a change is on disk as soon as write() returns.
namespace PopupPreference {

// True when the stored value reads as true; false when it is absent or the
// file cannot be read.
bool read();

// Stores the state of a check box: Qt::Checked as true, Qt::Unchecked as
// false; any other state stores nothing. A file that cannot be written
// keeps its old content and the change is lost.
void write(int checkState);

} // namespace PopupPreference

#endif // POPUPPREFERENCE_H
