#include "host/page_host.h"

#include <QFileDialog>
#include <QInputEvent>
#include <QQuickItem>
#include <QQuickView>

#include "api/native_window.h"
#include "host/colour_chooser.h"
#include "host/context_menu.h"
#include "host/file_chooser.h"
#include "host/file_dialogs.h"
#include "host/full_screen.h"
#include "host/host_window.h"
#include "host/page_focus.h"
#include "host/request_dialog.h"
#include "host/script_dialog.h"
#include "host/sign_in_dialog.h"
#include "host/window_place.h"
#include "page/browser_impl.h"
#include "page/meta_access.h"

namespace engine {
namespace {

// What BrowserView.qml passes on as hostRequest(kind, request).
const QLatin1String kScriptDialog("script");
const QLatin1String kContextMenu("menu");
const QLatin1String kFileChooser("file");
const QLatin1String kColourChooser("colour");
const QLatin1String kSignIn("signin");

// How long a click or key counts as the user's asking for what the page does next.
constexpr qint64 kUserGestureMs = 10000;

bool isLeaveQuestion(const QString &kind, const QObject *request)
{
    return kind == kScriptDialog && enumPropertyKey(request, "type") == "DialogTypeBeforeUnload";
}

// Pages of one host are one site, whatever their port; pages without one, one per scheme.
QString siteOf(const QUrl &address)
{
    return address.scheme().toLower() + QLatin1Char(':') + address.host().toLower();
}

bool isUserGesture(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::TouchBegin: return true;
    default: return false;
    }
}

}  // namespace

PageHost::PageHost(BrowserImpl *browser, QQuickView *view)
    : QObject(view)
    , browser_(browser)
    , view_(view)
    , page_(view->rootObject())
{
    connect(page_, SIGNAL(hostRequest(QString, QObject *)), this, SLOT(onHostRequest(QString, QObject *)));
    connect(page_, SIGNAL(loadEvent(int, int, QString, QUrl)), this, SLOT(onLoadEvent(int, int, QString, QUrl)));
    connect(page_, SIGNAL(mainFrameNavigation(QUrl)), this, SLOT(onMainFrameNavigation(QUrl)));
    connect(page_, SIGNAL(windowCloseRequested()), this, SLOT(onCloseRequested()));
    connect(page_, SIGNAL(printRequested()), this, SLOT(onPrintRequested()));
    view->installEventFilter(this);
    new FullScreen(view);
}

PageHost *PageHost::of(QQuickView *view)
{
    return view ? view->findChild<PageHost *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

PageHost::~PageHost()
{
    // The page goes: its questions need no answer any more.
    for (const QPointer<QWidget> &ui : qAsConst(open_)) {
        if (auto *dialog = qobject_cast<QDialog *>(ui.data()))
            deleteToolkitDialog(dialog);
        else
            delete ui.data();
    }
}

void PageHost::onHostRequest(const QString &kind, QObject *request)
{
    // Taken here, or the engine would try its stock dialogs.
    request->setProperty("accepted", true);
    // Leaving a page is never held up, so no page can keep the browser on it.
    // Without widgets every other question is answered no, and no menu shows.
    if (isLeaveQuestion(kind, request)) {
        QMetaObject::invokeMethod(request, "dialogAccept");
        return;
    }
    if (!canShowWidgets()) {
        if (kind != kContextMenu)
            QMetaObject::invokeMethod(request, "dialogReject");
        return;
    }
    if (kind == kScriptDialog) {
        showScriptDialog(request);
    } else if (kind == kContextMenu) {
        auto *menu = new ContextMenu(request, page_, view_);
        open_ << menu;
        // Where the page is, which is not its window while it fills the screen.
        const QPointF at(intProperty(request, "x"), intProperty(request, "y"));
        menu->popup(static_cast<QQuickItem *>(page_)->mapToGlobal(at).toPoint());
    } else if (kind == kFileChooser) {
        showDialog(new FileChooser(request, view_));
    } else if (kind == kColourChooser) {
        showDialog(new ColourChooser(request, view_));
    } else if (kind == kSignIn) {
        // Asked by the page, or by the page the browser is going to; otherwise by a frame.
        const QUrl address = request->property("url").toUrl();
        const bool embedded =
            !isSameOrigin(address, page_->property("url").toUrl()) && !isSameOrigin(address, navigation_);
        showDialog(new SignInDialog(request, view_, embedded));
    }
}

void PageHost::showScriptDialog(QObject *request)
{
    if (silenced_) {
        ScriptDialog::answerSilently(request);
        return;
    }
    auto *dialog = new ScriptDialog(request, view_, page_->property("url").toUrl(), ++scriptDialogs_ > 1);
    connect(dialog, &QDialog::finished, this, [this, dialog] { silenced_ = silenced_ || dialog->silencesPage(); });
    showDialog(dialog);
}

void PageHost::showDialog(QDialog *dialog)
{
    // A dialog over the program's window would be hidden behind a page filling the screen.
    if (page_->property("isFullScreen").toBool())
        QMetaObject::invokeMethod(page_, "fullScreenCancelled");
    open_ << dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        deleteToolkitDialogLater(dialog);
        updatePageInput();
    });
    // Not modal for the toolkit: a window blocked by a modal dialog ignores its
    // close button, and the program must close whatever a page asked.
    present(dialog);
    updatePageInput();
}

void PageHost::updatePageInput()
{
    open_.removeAll(nullptr);
    asking_ = std::any_of(open_.begin(), open_.end(), [](const QPointer<QWidget> &ui) {
        return qobject_cast<QDialog *>(ui.data()) && ui->isVisible();
    });
}

bool PageHost::eventFilter(QObject *watched, QEvent *event)
{
    // The page waits for its answer: the user's keys and clicks go to the dialog alone.
    if (asking_ && dynamic_cast<QInputEvent *>(event))
        return true;
    if (isUserGesture(event))
        userGesture_.start();
    return QObject::eventFilter(watched, event);
}

bool PageHost::takeUserGesture()
{
    const bool given = userGesture_.isValid() && !userGesture_.hasExpired(kUserGestureMs);
    userGesture_.invalidate();
    return given;
}

void PageHost::onMainFrameNavigation(const QUrl &address)
{
    navigation_ = address;
}

void PageHost::onLoadEvent(int status, int, const QString &, const QUrl &address)
{
    if (enumKey(page_, "LoadStatus", status) != "LoadStartedStatus")
        return;
    const QString site = siteOf(address);
    if (site == site_)
        return;
    site_ = site;
    scriptDialogs_ = 0;
    silenced_ = false;
    cancelledPrints_ = 0;
    unrequestedDownloads_ = 0;
}

bool PageHost::admitsDownload()
{
    if (downloadQuestion_ && downloadQuestion_->isVisible())
        return false;
    return takeUserGesture() || ++unrequestedDownloads_ == 1;
}

void PageHost::asksAboutDownload(QWidget *question)
{
    downloadQuestion_ = question;
}

void PageHost::placePage(QWindow *parent, const QRect &geometry)
{
    if (parent->type() != Qt::ForeignWindow && canShowWidgets()) {
        if (QWidget *host = QWidget::find(parent->winId()))
            new PageFocus(view_, host);
    }
    placeInside(view_, parent, geometry);
}

void PageHost::closeWindow()
{
    QWindow *topLevel = topLevelWindowOf(view_);
    if (QWidget *widget = widgetFor(topLevel))
        widget->close();
    else if (topLevel->type() != Qt::ForeignWindow)
        topLevel->close();
}

void PageHost::onCloseRequested()
{
    browser_->closeFromPage();
}

void PageHost::onPrintRequested()
{
    // A page printing in a loop asks once at a time, and no more once the user
    // has said no twice or silenced it.
    if (!canShowWidgets() || printQuestion_ || silenced_ || cancelledPrints_ >= 2)
        return;
    QString title = page_->property("title").toString();
    if (title.trimmed().isEmpty())
        title = tr("page");
    QFileDialog *dialog = newSaveDialog(view_, tr("Print to PDF"), safeFileName(title) + QStringLiteral(".pdf"));
    dialog->setObjectName(QStringLiteral("printSaveDialog"));
    dialog->setNameFilter(tr("PDF files (*.pdf)"));
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    QPointer<QObject> page(page_);
    connect(dialog, &QDialog::finished, this, [this, page, dialog](int result) {
        cancelledPrints_ = result == QDialog::Accepted ? 0 : cancelledPrints_ + 1;
        if (page && result == QDialog::Accepted)
            QMetaObject::invokeMethod(page, "printToPdf", Q_ARG(QString, dialog->selectedFiles().value(0)));
    });
    printQuestion_ = dialog;
    showDialog(dialog);
}

}  // namespace engine
