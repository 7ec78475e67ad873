/*
 * A dialog that answers a page's request: a plain-text message, a form layout for fields and an OK
 * button, placed over the page's window. Any path that closes it runs done, which hands the result
 * on through answer.
 */
#include "request_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "host_window.h"
#include "page_view.h"

namespace engine {

RequestDialog::RequestDialog(QObject *request, QWindow *pageWindow, const QString &title, const QString &message)
    : request_(request)
    , body_(new QVBoxLayout(this))
    , fields_(new QFormLayout)
    , buttons_(new QDialogButtonBox(QDialogButtonBox::Ok, this))
{
    // The request stays alive with this dialog, so answer can still reach it once the user
    // decides.
    keepRequest(request, this);
    setWindowTitle(title);
    placeOver(this, pageWindow);
    auto *text = new QLabel(message, this);
    // A page's text is shown as it is, never read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setMinimumWidth(360);
    body_->addWidget(text);
    body_->addLayout(fields_);
    body_->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void RequestDialog::done(int result)
{
    // Only the first result reaches the page, even if done runs again.
    if (!answered_) {
        answered_ = true;
        answer(result == Accepted);
    }
    QDialog::done(result);
}

}  // namespace engine
