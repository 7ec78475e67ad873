#ifndef CONTACTPANEL_H
#define CONTACTPANEL_H

#include <QCoreApplication>

class Ui_VideoDialog;

// The contact row under the browser. It needs nothing of the browser, so the
// benchmark's dialog without one fills its row with the same code.
class ContactPanel {
    // Its texts are the dialog's, translated in the dialog's context.
    Q_DECLARE_TR_FUNCTIONS(VideoDialog)

public:
    // Fills the form's four contact labels with their pictures and texts, and
    // hands the QQ label's link to the desktop.
    static void fill(Ui_VideoDialog &ui);
};

#endif  // CONTACTPANEL_H
