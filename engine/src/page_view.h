#pragma once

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

}  // namespace engine
