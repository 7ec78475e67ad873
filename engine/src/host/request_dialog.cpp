/*
 * Builds the common body of a page's request dialog: the page's text in a scroll area kept within
 * the screen, a form for a subclass's fields, and OK. done() hands the user's choice to the
 * subclass's answer() once, then closes.
 */
#include "host/request_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "host/host_window.h"
#include "page/meta_access.h"

namespace engine {

bool isSameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port() == b.port();
}

RequestDialog::RequestDialog(QObject *request, QWindow *pageWindow, const QString &title, const QString &message)
    : request_(request)
    , body_(new QVBoxLayout(this))
    , fields_(new QFormLayout)
    , buttons_(new QDialogButtonBox(QDialogButtonBox::Ok, this))
{
    keepRequest(request, this);
    setWindowTitle(title);
    placeOver(this, pageWindow);
    auto *text = new QLabel(message);
    text->setObjectName(QStringLiteral("messageLabel"));
    // A page's text is shown as it is, never read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Whatever its length, the dialog and its buttons stay on the screen: a long text scrolls.
    const QRect screen = (pageWindow ? pageWindow->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(text);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(screen.height() / 2);
    // A short text still gets 360; a 1200-wide text on a 1600-wide screen gets 800; on a screen
    // under 720 wide, half the screen wins over 360.
    const int width = qMin(qMax(360, text->sizeHint().width()), screen.width() / 2);
    // A word wider than that scrolls sideways.
    const int sideways =
        text->minimumSizeHint().width() > width ? scroll->horizontalScrollBar()->sizeHint().height() : 0;
    // Room for the sideways bar is added so it covers no line; past half the screen's height the
    // text scrolls.
    scroll->setMinimumSize(width, qMin(text->heightForWidth(width) + sideways, screen.height() / 2));
    setMaximumSize(screen.size());
    buttons_->setObjectName(QStringLiteral("answerButtons"));
    body_->addWidget(scroll);
    body_->addLayout(fields_);
    body_->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void RequestDialog::done(int result)
{
    // One answer even if done() runs again; any result but Accepted counts as a refusal.
    if (!answered_) {
        answered_ = true;
        answer(result == Accepted);
    }
    QDialog::done(result);
}

}  // namespace engine
