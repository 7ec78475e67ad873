#pragma once

#include <QMenu>

class QWindow;

namespace engine {

// The context menu for what the user clicked, as the page's request describes
// it: Copy link address on a link, Copy image on an image, the editing commands
// in a text field, Copy on a selection, otherwise Back, Forward and Reload.
// It acts on the page and deletes itself once closed.
class ContextMenu : public QMenu {
    Q_OBJECT

public:
    ContextMenu(const QObject *request, QObject *page, QWindow *pageWindow);

private:
    void addWebAction(const QString &text, const char *action, bool enabled = true);

    QObject *page_;
};

}  // namespace engine
