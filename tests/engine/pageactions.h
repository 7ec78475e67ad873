#pragma once

// What the engine tests do with browsers: a window to hold them, clicks and
// scripts in their pages.

#include <QPoint>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QWidget>
#include <QWindow>
#include <QtTest>

#include "cef_browser.h"
#include "page/browser_impl.h"
#include "spin.h"

// A shown window of that size for browsers to live in, as a program's window;
// null when it is not on the screen in time.
inline QWidget *hostWindow(const QSize &size)
{
    auto *host = new QWidget;
    host->resize(size);
    host->show();
    if (spinUntil([host] { return host->windowHandle()->isExposed(); }))
        return host;
    delete host;
    return nullptr;
}

// What a test does to a page as its user or its own script would.

// A mouse click as a user gives it, through the X server, at a point of the page.
inline void clickAt(CefRefPtr<CefBrowser> browser, const QPoint &at, int button = 1)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                               {QStringLiteral("mousemove"), QStringLiteral("--window"),
                                QString::number(browser->GetHost()->GetWindowHandle()), QString::number(at.x()),
                                QString::number(at.y()), QStringLiteral("click"), QString::number(button)}),
             0);
}

// Runs script in the page, as the page's own script would run.
inline void runScript(CefRefPtr<CefBrowser> browser, const QString &script)
{
    QObject *page = engine::BrowserImpl::from(browser)->view()->rootObject();
    QVERIFY(QMetaObject::invokeMethod(page, "runJavaScript", Q_ARG(QString, script)));
}
