#pragma once

#include <QRasterWindow>
#include <QString>

#include "cef_browser.h"

namespace engine {

// What stands in a browser's place when the engine cannot show pages: a plain
// message that names the page and why, in the window the browser was to have.
// Painted by hand, since the engine's own parts (its QML module among them)
// may be what is broken.
class UnavailableNotice : public QRasterWindow {
    Q_OBJECT

public:
    // Shows the notice where the browser would have been, and says the same
    // in one line on standard error, which a user sees even with the log off.
    static void show(const CefWindowInfo &info, const QString &address, const QString &reason);
    // Closes every notice not owned by a window of this program.
    static void closeAll();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    explicit UnavailableNotice(const QString &text);

    const QString text_;
};

}  // namespace engine
