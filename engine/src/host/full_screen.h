#pragma once

#include <QObject>
#include <QPointer>

class QQuickItem;
class QQuickView;
class QQuickWindow;
class QWidget;

namespace engine {

// While a page shows an element full screen, the page moves into a window of
// its own that covers the screen, and a notice over it names the site and says
// how to leave. The page's window in the program's window stays where it is,
// so the page goes back there, at that window's size, however full screen
// ends: Esc (as in browsers), the page itself, a navigation, a dialog of the
// page, its process dying, or the program's window closing.
class FullScreen : public QObject {
    Q_OBJECT

public:
    explicit FullScreen(QQuickView *view);
    ~FullScreen() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onFullScreenChanged();
    void onRendererDied();
    void fitPage();

private:
    void enter();
    void leave();
    // Ends it now, whatever the page is doing.
    void end();
    void showNotice();

    QQuickView *view_;
    QQuickItem *page_;
    // The window that covers the screen; null unless the page is full screen.
    QPointer<QQuickWindow> screenWindow_;
    // The program's window that holds the page.
    QPointer<QWidget> owner_;
};

}  // namespace engine
