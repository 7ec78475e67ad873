#include "page_host.h"

#include <QFileDialog>
#include <QInputEvent>
#include <QQuickItem>
#include <QQuickView>

#include "browser_impl.h"
#include "choosers.h"
#include "context_menu.h"
#include "file_dialogs.h"
#include "full_screen.h"
#include "host_window.h"
#include "page_view.h"
#include "script_dialog.h"
#include "sign_in_dialog.h"

namespace engine {
namespace {

// What BrowserView.qml passes on as hostRequest(kind, request).
const QLatin1String kScriptDialog("script");
const QLatin1String kContextMenu("menu");
const QLatin1String kFileChooser("file");
const QLatin1String kColourChooser("colour");
const QLatin1String kSignIn("signin");

bool isLeaveQuestion(const QString &kind, const QObject *request)
{
    return kind == kScriptDialog && enumPropertyKey(request, "type") == "DialogTypeBeforeUnload";
}

}  // namespace

PageHost::PageHost(BrowserImpl *browser, QQuickView *view)
    : QObject(view)
    , browser_(browser)
    , view_(view)
    , page_(view->rootObject())
{
    connect(page_, SIGNAL(hostRequest(QString, QObject *)), this, SLOT(onHostRequest(QString, QObject *)));
    connect(page_, SIGNAL(loadEvent(int, int, QString, QUrl)), this, SLOT(onLoadEvent(int)));
    connect(page_, SIGNAL(windowCloseRequested()), this, SLOT(onCloseRequested()));
    connect(page_, SIGNAL(printRequested()), this, SLOT(onPrintRequested()));
    view->installEventFilter(this);
    new FullScreen(view);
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
        showDialog(new SignInDialog(request, view_));
    }
}

void PageHost::showScriptDialog(QObject *request)
{
    if (silenced_) {
        ScriptDialog::answerSilently(request);
        return;
    }
    auto *dialog = new ScriptDialog(request, view_, ++scriptDialogs_ > 1);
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
    return QObject::eventFilter(watched, event);
}

void PageHost::onLoadEvent(int status)
{
    if (enumKey(page_, "LoadStatus", status) != "LoadStartedStatus")
        return;
    scriptDialogs_ = 0;
    silenced_ = false;
}

void PageHost::onCloseRequested()
{
    browser_->closeFromPage();
}

void PageHost::onPrintRequested()
{
    if (!canShowWidgets())
        return;
    QString name = page_->property("title").toString();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name = tr("page");
    QFileDialog *dialog = newSaveDialog(view_, tr("Print to PDF"), name + QStringLiteral(".pdf"));
    dialog->setNameFilter(tr("PDF files (*.pdf)"));
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    QPointer<QObject> page(page_);
    connect(dialog, &QDialog::accepted, this, [page, dialog] {
        if (page)
            QMetaObject::invokeMethod(page, "printToPdf", Q_ARG(QString, dialog->selectedFiles().value(0)));
    });
    showDialog(dialog);
}

}  // namespace engine
