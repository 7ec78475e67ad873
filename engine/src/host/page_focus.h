#pragma once

#include <QObject>
#include <QPointer>

class QQuickView;
class QWidget;
class QWindow;

namespace engine {

// Keeps the keyboard with a page shown in a widget of the program's window:
// once the user has given the page the keyboard (a click into it, Tab onto its
// widget), it is the page's whenever the program's window gets the keyboard
// back, until the user moves it to a widget of the window. When one of the
// engine's dialogs, menus or choosers over that window closes, the page has
// the keyboard again, as in a browser. Lives as long as the page view.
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
    bool pageHasKeyboard_ = false;
};

}  // namespace engine
