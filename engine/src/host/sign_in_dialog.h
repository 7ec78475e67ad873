#pragma once

#include "host/request_dialog.h"

class QLineEdit;

namespace engine {

// A server's (or a proxy's) request for a user name and password, naming the
// site that asks (as an embedded page's when the request comes from a frame of
// another site). Cancel lets the page show the server's own answer.
class SignInDialog : public RequestDialog {
    Q_OBJECT

public:
    SignInDialog(QObject *request, QWindow *pageWindow, bool embedded);

protected:
    void answer(bool accepted) override;

private:
    QLineEdit *user_;
    QLineEdit *password_;
};

}  // namespace engine
