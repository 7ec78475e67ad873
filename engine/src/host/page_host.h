#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QDialog;
class QQuickView;
class QRect;
class QWidget;
class QWindow;

namespace engine {

class BrowserImpl;

// Answers what a page asks of its host, as a browser does when its client
// installs no handler of its own: script dialogs, a context menu, file and
// colour choosers, sign-in, printing to a PDF file and window.close(). The
// dialogs and menus are widgets over the program's window that holds the page,
// one page's at a time; while one is open the page takes no input. They go with
// the page. Lives as long as the page view.
class PageHost : public QObject {
    Q_OBJECT

public:
    PageHost(BrowserImpl *browser, QQuickView *view);
    ~PageHost() override;

    // The host of the page in that view; null for none.
    static PageHost *of(QQuickView *view);

    // Puts the page's view inside a window, at that geometry in the window's
    // coordinates. In one of the program's widgets, the keyboard goes back to
    // the page as the user expects (PageFocus).
    void placePage(QWindow *parent, const QRect &geometry);
    // Closes the window that holds the page, as its close button does; another
    // program's window is not ours to close.
    void closeWindow();

    // Whether the page may ask the user about a download now. One question at a
    // time; a download the user did not start with a click or a key only once
    // on a site. Admitted, the question is one the page has open from now.
    bool admitsDownload();
    void asksAboutDownload(QWidget *question);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onHostRequest(const QString &kind, QObject *request);
    void onLoadEvent(int status, int errorCode, const QString &errorString, const QUrl &address);
    void onMainFrameNavigation(const QUrl &address);
    void onCloseRequested();
    void onPrintRequested();

private:
    void showScriptDialog(QObject *request);
    void showDialog(QDialog *dialog);
    void updatePageInput();
    // Takes the user's last click or key for one thing the page does with it.
    bool takeUserGesture();

    BrowserImpl *browser_;
    QQuickView *view_;
    QObject *page_;
    QList<QPointer<QWidget>> open_;
    // What follows holds while the page stays on one site (reloads included);
    // it starts again when the page goes to another.
    QString site_;
    // Where the page last went, or is going.
    QUrl navigation_;
    // Script dialogs shown; the user may silence the page from the second on.
    int scriptDialogs_ = 0;
    // No more dialogs and no more printing.
    bool silenced_ = false;
    // Print questions cancelled in a row; after two, print() is ignored.
    int cancelledPrints_ = 0;
    // Downloads started by the page's script alone.
    int unrequestedDownloads_ = 0;
    QPointer<QWidget> printQuestion_;
    QPointer<QWidget> downloadQuestion_;
    // Since the user's last click or key in the page, not yet taken.
    QElapsedTimer userGesture_;
    // A dialog of the page is open.
    bool asking_ = false;
};

}  // namespace engine
