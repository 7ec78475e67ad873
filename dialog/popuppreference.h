#ifndef POPUPPREFERENCE_H
#define POPUPPREFERENCE_H

#include <QString>

// The user's "do not pop up again" choice, kept as the key VideoActivePopup in
// an INI file. Its place is beside the executable, where others read it. Where
// that file refuses a write (a read-only folder or file, something else at its
// path, a full disk, a lock nobody gives up) the same file in the user's
// configuration directory stands in. Every call opens and closes the files on
// its own; a write counts once it reads back from the disk, and no call waits
// on a lock for more than a fraction of a second.
class PopupPreference {
public:
    // A stored value and the file it was read from (empty: no file holds one).
    struct Stored {
        bool value;
        QString file;
    };

    // The file beside the executable, and the file that stands in for it.
    PopupPreference(const QString &besideProgram, const QString &inUserConfig);
    // whetherToPush.ini beside this executable, and in this program's folder
    // of the user's configuration directory.
    static PopupPreference ofThisProgram();

    // The value is true when the stored text reads as true; false when it is
    // absent or cannot be read. The file beside the executable counts, unless
    // it cannot take writes or the stand-in was written after it (a write
    // that it refused); while it does not exist, the stand-in counts. Only the
    // head of a file larger than the setting needs is read.
    Stored read() const;

    // Stores the state of a check box: Qt::Checked as true, Qt::Unchecked as
    // false; any other state stores nothing. Tries the file beside the
    // executable, then the stand-in. False when neither took it: both keep
    // their old content, and *why (when given) says what each refused.
    bool write(int checkState, QString *why = nullptr) const;

    // Writes a stored true back into the file it was read from, as every
    // start does; nowhere else, and not into a file larger than the setting
    // needs.
    void rewrite(const Stored &stored) const;

private:
    QString m_besideProgram;
    QString m_inUserConfig;
};

#endif  // POPUPPREFERENCE_H
