#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <vector>

#include "cef_app.h"

class QQmlEngine;
class QQuickView;
class QQuickWebEngineProfile;

namespace engine {

class BrowserImpl;
class WindowImpl;

// The running engine: its profile, the QML engine that builds the browser
// views, and every browser and views window still open.
class Runtime : public QObject {
    Q_OBJECT

public:
    // Null unless the engine is running.
    static Runtime *instance();

    static bool start(const CefSettings &settings);
    // Why the engine is not running, in a few words.
    static QString failure();
    static void shutdown();
    // Takes a window the engine opened inside a page view (a drop-down list) out
    // of the view that is about to go, hidden; the engine deletes it itself.
    static void releaseEngineWindow(QWindow *window);

    // A new, hidden page view for one browser. The first one starts the web engine.
    QQuickView *createPageView();

    void add(BrowserImpl *browser);
    void remove(BrowserImpl *browser);
    void add(WindowImpl *window);
    void remove(WindowImpl *window);

private:
    explicit Runtime(const CefSettings &settings);
    ~Runtime() override;

    static bool launch(const CefSettings &settings);
    void startEngine();
    void waitForEngineWindows();

    const CefSettings settings_;
    QQuickWebEngineProfile *profile_ = nullptr;
    QQmlEngine *qml_ = nullptr;
    std::vector<CefRefPtr<BrowserImpl>> browsers_;
    std::vector<CefRefPtr<WindowImpl>> windows_;
    QList<QPointer<QWindow>> releasedEngineWindows_;
};

}  // namespace engine
