#include "host/window_place.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "host/host_window.h"

namespace engine {
namespace {

// Where a window in a top-level window stands for a child of its host there.
class HostPlace : public QObject {
    Q_OBJECT

public:
    HostPlace(QWindow *window, QWindow *host) : QObject(window), window_(window), host_(host)
    {
        for (topLevel_ = host; topLevel_->parent(); topLevel_ = topLevel_->parent()) {
            connect(topLevel_, &QWindow::xChanged, this, &HostPlace::update);
            connect(topLevel_, &QWindow::yChanged, this, &HostPlace::update);
        }
        connect(window, &QWindow::visibleChanged, this, &HostPlace::redrawTopLevel);
        topLevel_->installEventFilter(this);
    }

    static HostPlace *of(QWindow *window)
    {
        return window->findChild<HostPlace *>(QString(), Qt::FindDirectChildrenOnly);
    }

    QWindow *topLevel() const { return topLevel_; }

    void setGeometry(const QRect &geometry)
    {
        geometry_ = geometry;
        update();
    }

protected:
    // A window shown while its top-level window is not exposed (its frame came
    // late) is told of no exposure afterwards and never drawn: it is shown
    // again once the top-level window is exposed.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && topLevel_->isExposed() && !window_->isExposed())
            QMetaObject::invokeMethod(this, &HostPlace::showAgain, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    void update()
    {
        // Not while it is elsewhere (filling the screen).
        if (!host_ || window_->parent() != topLevel_)
            return;
        QPoint offset;
        for (QWindow *between = host_; between != topLevel_; between = between->parent())
            offset += between->position();
        window_->setGeometry(geometry_.translated(offset));
        redrawTopLevel();
    }

    void showAgain()
    {
        if (window_->isVisible() && !window_->isExposed() && window_->parent() == topLevel_ && topLevel_->isExposed()) {
            window_->hide();
            window_->show();
        }
    }

    // The compositor takes a window's arrival and its place in the top-level
    // window with the top-level window's next frame, which may not come by itself.
    void redrawTopLevel()
    {
        if (QWidget *widget = widgetFor(topLevel_))
            widget->update();
        else
            topLevel_->requestUpdate();
    }

    QWindow *window_;
    QPointer<QWindow> host_;
    QWindow *topLevel_;
    QRect geometry_;
};

// Only what sits directly in a top-level window shows under a Wayland compositor.
bool childWindowsNest()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

void placeInside(QWindow *window, QWindow *host, const QRect &geometry)
{
    if (childWindowsNest() || !host->parent()) {
        window->setParent(host);
        window->setGeometry(geometry);
        return;
    }
    delete HostPlace::of(window);
    auto *place = new HostPlace(window, host);
    window->setParent(place->topLevel());
    place->setGeometry(geometry);
}

void setGeometryInHost(QWindow *window, const QRect &geometry)
{
    if (HostPlace *place = HostPlace::of(window))
        place->setGeometry(geometry);
    else
        window->setGeometry(geometry);
}

}  // namespace engine

#include "window_place.moc"
