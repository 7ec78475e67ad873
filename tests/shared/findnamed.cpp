/*
 * Finds QObjects by class and object name for the tests, and logs what was there when a lookup
 * fails. candidates() gathers the objects of the wanted meta-type: with a parent, all of its
 * descendants; with a null parent, the shown top-level widgets and windows. namedObject() returns
 * the first candidate with the name. reportNotNamed() rebuilds the same candidate list to name
 * what was found instead.
 */
#include "findnamed.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {

// Where a null parent looks: the shown windows, widgets and others alike.
QObjectList shownTopLevels()
{
    QObjectList shown;
    // Widgets exist only under a QApplication, so under a plain QGuiApplication only windows are
    // gathered.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible())
                shown << widget;
        }
    }
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible())
            shown << window;
    }
    return shown;
}

QObjectList candidates(const QObject *parent, const QMetaObject &type)
{
    QObjectList found;
    // findChildren without a name searches recursively, so grandchildren count too.
    const QObjectList all = parent ? parent->findChildren<QObject *>() : shownTopLevels();
    for (QObject *object : all) {
        // cast gives null unless the object's class is type or derives from it.
        if (type.cast(object))
            found << object;
    }
    return found;
}

QString describe(const QObject *object)
{
    const QString type = QString::fromLatin1(object->metaObject()->className());
    if (object->objectName().isEmpty())
        return type + QStringLiteral(" without a name");
    return type + QStringLiteral(" \"") + object->objectName() + QLatin1Char('"');
}

}  // namespace

QObject *namedObject(const QObject *parent, const QMetaObject &type, const QString &name)
{
    for (QObject *object : candidates(parent, type)) {
        if (object->objectName() == name)
            return object;
    }
    return nullptr;
}

void reportNotNamed(const QObject *parent, const QMetaObject &type, const QString &name)
{
    QStringList there;
    for (const QObject *object : candidates(parent, type))
        there << describe(object);
    const QString where =
        parent ? QStringLiteral("in %1").arg(describe(parent)) : QStringLiteral("among the shown windows");
    const QString message = QStringLiteral("No %1 named \"%2\" %3; there: %4")
                                .arg(QString::fromLatin1(type.className()), name, where,
                                     there.isEmpty() ? QStringLiteral("none") : there.join(QStringLiteral(", ")));
    QTest::qWarn(qPrintable(message));
}
