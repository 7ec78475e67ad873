#pragma once

#include <QObject>
#include <QUrl>

class QQuickView;

namespace engine {

class BrowserImpl;

// Carries the page view's events to its browser; lives as long as the view.
class PageEvents : public QObject {
    Q_OBJECT

public:
    PageEvents(BrowserImpl *browser, QQuickView *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onLoadEvent(int status, int errorCode, const QString &errorString, const QUrl &address);
    void onPopupRequested(int destination, const QUrl &target, bool userInitiated);
    void onTitleChanged();

private:
    BrowserImpl *browser_;
    QObject *page_;
};

}  // namespace engine
