#include "page_view.h"

#include <QMetaEnum>
#include <QMetaMethod>
#include <QObject>
#include <QQmlEngine>
#include <QVariant>

namespace engine {

void keepRequest(QObject *request, QObject *owner)
{
    QQmlEngine::setObjectOwnership(request, QQmlEngine::CppOwnership);
    request->setParent(owner);
}

void triggerWebAction(QObject *page, const char *action)
{
    const QMetaObject *meta = page->metaObject();
    const QMetaEnum actions = meta->enumerator(meta->indexOfEnumerator("WebAction"));
    const QMetaMethod trigger = meta->method(meta->indexOfMethod("triggerWebAction(WebAction)"));
    int value = actions.keyToValue(action);
    // An enum travels as an int.
    trigger.invoke(page, QGenericArgument("WebAction", &value));
}

int intProperty(const QObject *object, const char *name)
{
    const QVariant value = object->property(name);
    bool isNumber = false;
    const int number = value.toInt(&isNumber);
    // Flags of a class the toolkit cannot convert are still an int inside.
    return isNumber ? number : *static_cast<const int *>(value.constData());
}

}  // namespace engine
