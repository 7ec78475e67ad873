#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QDialog;
class QQuickView;
class QWidget;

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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onHostRequest(const QString &kind, QObject *request);
    void onLoadEvent(int status);
    void onCloseRequested();
    void onPrintRequested();

private:
    void showScriptDialog(QObject *request);
    void showDialog(QDialog *dialog);
    void updatePageInput();

    BrowserImpl *browser_;
    QQuickView *view_;
    QObject *page_;
    QList<QPointer<QWidget>> open_;
    // Script dialogs of the page shown since its load; the user may silence the page from the second on.
    int scriptDialogs_ = 0;
    bool silenced_ = false;
    // A dialog of the page is open.
    bool asking_ = false;
};

}  // namespace engine
