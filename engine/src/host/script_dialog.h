#pragma once

#include "host/request_dialog.h"

class QCheckBox;
class QLineEdit;
class QUrl;

namespace engine {

// A page's alert(), confirm() or prompt(): its text under its origin (said to
// be an embedded page's when that is not the page's own), OK (and Cancel), a
// text field for prompt(). A long text is cut and scrolls. From a page's second
// dialog on, a box lets the user stop its dialogs.
class ScriptDialog : public RequestDialog {
    Q_OBJECT

public:
    ScriptDialog(QObject *request, QWindow *pageWindow, const QUrl &page, bool offerSilence);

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
