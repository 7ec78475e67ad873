/*
 * On each Show event, a modal top-level widget is made non-modal when any ancestor carries
 * placeOver's mark; no event is ever consumed.
 */
#include "host/modeless_questions.h"

#include <QEvent>
#include <QWidget>

#include "host/host_window.h"

namespace engine {

bool ModelessQuestions::eventFilter(QObject *watched, QEvent *event)
{
    // Shown before the window system knows it is modal.
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (!widget->isWindow() || widget->windowModality() == Qt::NonModal)
        return false;
    // Walks the whole parent chain, so nested questions count too.
    for (QWidget *owner = widget->parentWidget(); owner; owner = owner->parentWidget()) {
        if (isPlacedOver(owner)) {
            widget->setWindowModality(Qt::NonModal);
            break;
        }
    }
    return false;
}

}  // namespace engine
