/*
 * Reaches the page view's objects through Qt's meta-object system: enums and methods are looked up
 * by name on each object's meta-object, and enum and flags properties are read as ints and turned
 * into key names. The two lookups in the anonymous namespace serve the public functions.
 */
#include "page/meta_access.h"

#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>
#include <QQmlEngine>
#include <QVariant>

namespace engine {
namespace {

QMetaEnum enumOf(const QObject *object, const char *enumName)
{
    const QMetaObject *meta = object->metaObject();
    return meta->enumerator(meta->indexOfEnumerator(enumName));
}

QMetaEnum enumOfProperty(const QObject *object, const char *property)
{
    const QMetaObject *meta = object->metaObject();
    return meta->property(meta->indexOfProperty(property)).enumerator();
}

}  // namespace

void keepRequest(QObject *request, QObject *owner)
{
    // The QML engine no longer collects the request, and as owner's child it is deleted with
    // owner.
    QQmlEngine::setObjectOwnership(request, QQmlEngine::CppOwnership);
    request->setParent(owner);
}

void triggerWebAction(QObject *page, const char *action)
{
    const QMetaObject *meta = page->metaObject();
    const QMetaMethod trigger = meta->method(meta->indexOfMethod("triggerWebAction(WebAction)"));
    // keyToValue gives -1 for a name the enum does not have.
    int value = enumOf(page, "WebAction").keyToValue(action);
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

QByteArray enumKey(const QObject *object, const char *enumName, int value)
{
    return enumOf(object, enumName).valueToKey(value);
}

QByteArray enumPropertyKey(const QObject *object, const char *property)
{
    return enumOfProperty(object, property).valueToKey(intProperty(object, property));
}

bool hasFlag(const QObject *object, const char *property, const char *flag)
{
    const int value = enumOfProperty(object, property).keyToValue(flag);
    // An unknown name (-1) or a zero flag would match too freely, so both answer false; flag 4 in
    // a value of 6 gives 6 & 4 == 4, so true.
    return value > 0 && (intProperty(object, property) & value) == value;
}

}  // namespace engine
