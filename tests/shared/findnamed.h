#pragma once

#include <QObject>
#include <QString>

#include "spin.h"

// Widgets (and windows) found by class and object name: the names the engine
// and the dialog give what tests and accessibility tools look for. A test reads
//     auto *field = findNamed<QLineEdit>(dialog, "promptField");
//     QVERIFY(field);
// and when there is none, the test's log says what was looked for and which
// objects of that class are there instead.

// The object of class T named `name` among the descendants of `parent`; with a
// null parent, the shown top-level widget or window of that class and name (the
// engine's dialogs are windows of their own over the program's window). The
// first found when there are several; null when there is none.
QObject *namedObject(const QObject *parent, const QMetaObject &type, const QString &name);

// Logs, as a warning of the test, that there is none, and what there is.
void reportNotNamed(const QObject *parent, const QMetaObject &type, const QString &name);

template <class T>
T *findNamed(const QObject *parent, const QString &name)
{
    auto *found = static_cast<T *>(namedObject(parent, T::staticMetaObject, name));
    if (!found)
        reportNotNamed(parent, T::staticMetaObject, name);
    return found;
}

template <class T>
T *findNamed(const QObject *parent, const char *name)
{
    return findNamed<T>(parent, QLatin1String(name));
}

// The shown top-level widget or window of class T named `name`, once there is
// one, waiting as spinUntil does; null (and logged) when none came.
template <class T>
T *waitForNamed(const QString &name, int timeoutMs = 10000)
{
    spinUntil([&] { return namedObject(nullptr, T::staticMetaObject, name) != nullptr; }, timeoutMs);
    return findNamed<T>(nullptr, name);
}

template <class T>
T *waitForNamed(const char *name, int timeoutMs = 10000)
{
    return waitForNamed<T>(QLatin1String(name), timeoutMs);
}
