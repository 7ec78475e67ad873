#ifndef STOREDCHOICE_H
#define STOREDCHOICE_H

#include <QObject>

#include "popuppreference.h"

class QBoxLayout;
class QCheckBox;
class QLabel;

// The "do not pop up again" box kept in its file: checked as stored at start,
// each change written. When a change cannot be kept, it says so once, on
// stderr and under the box, until a later change is kept again.
class StoredChoice : public QObject {
    Q_OBJECT

public:
    // The notice goes at the end of the box's column; both belong to parent.
    StoredChoice(QCheckBox *box, QBoxLayout *column, const PopupPreference &preference, QWidget *parent);

private:
    void store(int state);

    QCheckBox *m_box;
    QBoxLayout *m_column;
    PopupPreference m_preference;
    QLabel *m_unsavedNotice = nullptr;
};

#endif  // STOREDCHOICE_H
