#ifndef POPUPPREFERENCE_H
#define POPUPPREFERENCE_H

#include <QString>

// The user's "do not pop up again" choice, kept as the key VideoActivePopup in
// an INI file. Its place is beside the executable, where others read it. A
// program installed under /usr cannot write there, so while that directory is
// not writable the same file in the user's configuration directory stands in.
// Every call opens and closes the file on its own, so a change is on disk as
// soon as write() returns.
class PopupPreference {
public:
    // The file beside the executable, and the file that stands in for it.
    PopupPreference(const QString &besideProgram, const QString &inUserConfig);
    // whetherToPush.ini beside this executable, and in this program's folder
    // of the user's configuration directory.
    static PopupPreference ofThisProgram();

    // True when the stored value reads as true; false when it is absent or the
    // file cannot be read. Reads the file that write() writes, or the other
    // one while that file does not exist yet.
    bool read() const;

    // Stores the state of a check box: Qt::Checked as true, Qt::Unchecked as
    // false; any other state stores nothing. A file that cannot be written
    // keeps its old content and the change is lost.
    void write(int checkState) const;

private:
    QString writtenFile() const;

    QString m_besideProgram;
    QString m_inUserConfig;
};

#endif  // POPUPPREFERENCE_H
