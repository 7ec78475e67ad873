#pragma once

#include <QObject>
#include <QPointer>

class QQuickView;
class QWidget;
class QWindow;

namespace engine {

// Keeps the keyboard with a page shown in a widget of the program's window.
// While the page has the keyboard, that widget holds the window's focus for
// it, and hands it on to the page whenever the window gets the keyboard back.
// When one of the engine's dialogs, menus or choosers over that window
// closes, the page has the keyboard again, as in a browser. Lives as long as
// the page view.
class PageFocus : public QObject {
    Q_OBJECT

public:
    PageFocus(QQuickView *view, QWidget *host);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onFocusWindowChanged(QWindow *window);

private:
    void giveBack();
    void activatePage();

    QQuickView *view_;
    QPointer<QWidget> host_;
};

}  // namespace engine
