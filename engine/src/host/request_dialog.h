#pragma once

#include <QDialog>

class QDialogButtonBox;
class QFormLayout;
class QUrl;
class QVBoxLayout;
class QWindow;

namespace engine {

// Whether two addresses have the same origin (scheme, host and port).
bool isSameOrigin(const QUrl &a, const QUrl &b);

// A dialog that answers one request of a page: once, when the user closes it.
// Deleted unanswered (its browser closed), it leaves the answer to the engine.
class RequestDialog : public QDialog {
    Q_OBJECT

public:
    void done(int result) override;

protected:
    // Takes the request over; shows the message above the fields.
    RequestDialog(QObject *request, QWindow *pageWindow, const QString &title, const QString &message);

    QObject *request() const { return request_; }
    // Where subclasses put their fields, between the message and the buttons.
    QFormLayout *fields() const { return fields_; }
    QVBoxLayout *body() const { return body_; }
    QDialogButtonBox *buttons() const { return buttons_; }
    virtual void answer(bool accepted) = 0;

private:
    QObject *request_;
    QVBoxLayout *body_;
    QFormLayout *fields_;
    QDialogButtonBox *buttons_;
    bool answered_ = false;
};

}  // namespace engine
