#pragma once

#include "request_dialog.h"

class QLineEdit;
class QUrl;

namespace engine {

// A server's (or a proxy's) request for a user name and password, naming the
// site that asks (an embedded page's, when not the page's own). Cancel lets
// the page show the server's own answer.
class SignInDialog : public RequestDialog {
    Q_OBJECT

public:
    SignInDialog(QObject *request, QWindow *pageWindow, const QUrl &page);

protected:
    void answer(bool accepted) override;

private:
    QLineEdit *user_;
    QLineEdit *password_;
};

}  // namespace engine
