#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class QQuickView;
class QWindow;

namespace engine {

// While a page shows an element full screen, its window leaves the program's
// window and covers the whole screen alone; afterwards it goes back exactly
// where it was, and the program's window is never touched. Esc ends it, as in
// browsers.
class FullScreen : public QObject {
    Q_OBJECT

public:
    explicit FullScreen(QQuickView *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onFullScreenChanged();

private:
    void enter();
    void leave();

    QQuickView *view_;
    bool active_ = false;
    QPointer<QWindow> parent_;
    QRect geometry_;
};

}  // namespace engine
