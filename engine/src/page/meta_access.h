#pragma once

#include <QByteArray>

class QObject;

namespace engine {

// Helpers for the objects of the page view (BrowserView.qml), whose classes
// are not public: they are reached through their meta-objects.

// Keeps a page's request object, which the QML engine would otherwise collect
// while the user decides, until owner goes.
void keepRequest(QObject *request, QObject *owner);

// Runs one of the page's actions (WebEngineView.WebAction), by name.
void triggerWebAction(QObject *page, const char *action);

// An int, enum or flags property as a number.
int intProperty(const QObject *object, const char *name);

// The engine gives its enums' values as numbers, which are not its public API;
// their names are. So a value is known here by its name alone.

// The name of a value of one of the object's enums (declared by its class or a
// base class): enumKey(page, "LoadStatus", 3) is "LoadFailedStatus". Empty when
// the enum has no such value.
QByteArray enumKey(const QObject *object, const char *enumName, int value);

// The name of the value of an enum property: enumPropertyKey(request, "mode")
// is "FileModeSave". Empty when the enum has no such value.
QByteArray enumPropertyKey(const QObject *object, const char *property);

// Whether a flags property has the flag of that name set.
bool hasFlag(const QObject *object, const char *property, const char *flag);

}  // namespace engine
