#pragma once

#include <QWindow>

namespace engine {

class WindowImpl;

// The native top-level window of a views window: it asks its owner before it
// closes and keeps its child views filling it.
class TopLevelWindow : public QWindow {
    Q_OBJECT

public:
    explicit TopLevelWindow(WindowImpl *owner);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    WindowImpl *owner_;
};

}  // namespace engine
