#pragma once

#include <QElapsedTimer>
#include <QObject>

class QQuickView;

namespace engine {

// Brings a page back when the process that shows it dies (killed, crashed,
// out of memory), as browsers do: the page is loaded again once; when its
// process dies again soon after, a plain page says that the page stopped
// instead, so that a page that always brings its process down is not loaded
// for ever. A page that was the answer to a form is never loaded again by
// itself, which would send the form again: the plain page says it stopped.
// The browser's client sees none of it but the loads.
class RendererRecovery : public QObject {
    Q_OBJECT

public:
    // Watches the page view, and lives as long as it.
    explicit RendererRecovery(QQuickView *view);

private slots:
    // As the engine reports them (see the .cpp).
    void onRendererDied(int status, int exitCode);

private:
    QQuickView *view_;
    // Since the last reload that followed a death; invalid when there was none.
    QElapsedTimer sinceReload_;
};

}  // namespace engine
