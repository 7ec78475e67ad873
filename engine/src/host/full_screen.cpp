#include "host/full_screen.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "api/native_window.h"
#include "host/host_window.h"
#include "page/meta_access.h"

namespace engine {
namespace {

const QUrl kNotice(QStringLiteral("qrc:/engine/FullScreenNotice.qml"));

}  // namespace

FullScreen::FullScreen(QQuickView *view) : QObject(view), view_(view), page_(view->rootObject())
{
    connect(page_, SIGNAL(isFullScreenChanged()), this, SLOT(onFullScreenChanged()));
    connect(page_, SIGNAL(rendererDied(int, int)), this, SLOT(onRendererDied()));
}

FullScreen::~FullScreen()
{
    delete screenWindow_;
}

bool FullScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == owner_) {
        // The program's window closes: the page is back in it before, so that
        // nothing of the program stays on the screen, or keeps it running.
        if (event->type() == QEvent::Close)
            end();
        return false;
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // The page hears of the end as if it had asked for it.
        triggerWebAction(page_, "ExitFullScreen");
        return true;
    }
    // Closing the page that fills the screen is closing the program's window it stands for.
    if (event->type() == QEvent::Close) {
        event->ignore();
        if (owner_)
            owner_->close();
        else
            end();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void FullScreen::onFullScreenChanged()
{
    const bool wanted = page_->property("isFullScreen").toBool();
    if (wanted && !screenWindow_)
        enter();
    else if (!wanted && screenWindow_)
        leave();
}

void FullScreen::onRendererDied()
{
    end();
}

void FullScreen::end()
{
    if (!screenWindow_)
        return;
    // The page is told at once; its own signal may come later, or never.
    QMetaObject::invokeMethod(page_, "fullScreenCancelled");
    if (screenWindow_)
        leave();
}

void FullScreen::enter()
{
    QWindow *topLevel = topLevelWindowOf(view_);
    owner_ = widgetFor(topLevel);
    if (owner_)
        owner_->installEventFilter(this);
    screenWindow_ = new QQuickWindow;
    screenWindow_->setObjectName(QStringLiteral("fullScreenWindow"));
    screenWindow_->setTitle(view_->title());
    screenWindow_->setColor(Qt::black);
    // It stands for the program's window, and never keeps the program running on its own.
    if (topLevel && topLevel != view_)
        screenWindow_->setTransientParent(topLevel);
    screenWindow_->installEventFilter(this);
    // Without a window manager the window system would keep the size asked for.
    screenWindow_->setGeometry(view_->screen()->geometry());
    connect(screenWindow_, &QWindow::widthChanged, this, &FullScreen::fitPage);
    connect(screenWindow_, &QWindow::heightChanged, this, &FullScreen::fitPage);
    // The page view keeps sizing the page to itself when the program's window changes.
    connect(page_, &QQuickItem::widthChanged, this, &FullScreen::fitPage);
    connect(page_, &QQuickItem::heightChanged, this, &FullScreen::fitPage);
    page_->setParentItem(screenWindow_->contentItem());
    fitPage();
    showNotice();
    // Not showFullScreen(), which asks for the keyboard where that only warns.
    screenWindow_->setWindowStates(Qt::WindowFullScreen);
    screenWindow_->show();
    activate(screenWindow_);
    page_->forceActiveFocus();
}

void FullScreen::fitPage()
{
    if (screenWindow_ && page_->size() != QSizeF(screenWindow_->size()))
        page_->setSize(screenWindow_->size());
}

void FullScreen::leave()
{
    QQuickWindow *window = screenWindow_;
    screenWindow_ = nullptr;
    const bool hadFocus = QGuiApplication::focusWindow() == window;
    disconnect(page_, &QQuickItem::widthChanged, this, &FullScreen::fitPage);
    disconnect(page_, &QQuickItem::heightChanged, this, &FullScreen::fitPage);
    if (owner_)
        owner_->removeEventFilter(this);
    page_->setParentItem(view_->contentItem());
    page_->setSize(view_->size());
    // It may be handling the event that ended full screen.
    window->hide();
    window->deleteLater();
    page_->forceActiveFocus();
    // The page keeps the keyboard, unless a dialog of the page, shown once
    // this is done, has taken it.
    if (hadFocus) {
        QTimer::singleShot(0, this, [this] {
            // Nor when the program's window has gone.
            const QWindow *topLevel = topLevelWindowOf(view_);
            if (topLevel && topLevel->isVisible() && (!owner_ || !openQuestionOver(owner_)))
                activate(view_);
        });
    }
}

void FullScreen::showNotice()
{
    QQmlComponent component(view_->engine(), kNotice);
    auto *notice = qobject_cast<QQuickItem *>(component.beginCreate(view_->rootContext()));
    if (!notice)
        return;
    notice->setParent(screenWindow_);
    notice->setParentItem(screenWindow_->contentItem());
    const QString host = page_->property("url").toUrl().host();
    const QString site = host.isEmpty() ? tr("This page") : host;
    notice->setProperty("text", tr("%1 is full screen. Press Esc to exit full screen.").arg(site));
    component.completeCreate();
}

}  // namespace engine
