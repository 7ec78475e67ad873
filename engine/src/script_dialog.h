#pragma once

#include "request_dialog.h"

class QCheckBox;
class QLineEdit;

namespace engine {

// A page's alert(), confirm() or prompt(): its text under its origin, OK (and
// Cancel), a text field for prompt(). From a page's second dialog on, a box
// lets the user stop its dialogs.
class ScriptDialog : public RequestDialog {
    Q_OBJECT

public:
    ScriptDialog(QObject *request, QWindow *pageWindow, bool offerSilence);

    // True once the user asked for no more dialogs from the page.
    bool silencesPage() const;

    // The answer to a page that asks no more: what Cancel would give.
    static void answerSilently(QObject *request);

protected:
    void answer(bool accepted) override;

private:
    QLineEdit *text_ = nullptr;
    QCheckBox *silence_ = nullptr;
};

}  // namespace engine
