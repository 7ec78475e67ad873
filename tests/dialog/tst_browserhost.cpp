// The browser the dialog hosts, with the real engine. The engine starts once
// per process and the dialog's destructor shuts it down, so every case works
// on the one dialog, in order.

#include <QListView>
#include <QWindow>
#include <QtTest>

#include "cef_browser.h"
#include "nativewindow.h"
#include "simple_handler.h"
#include "spin.h"
#include "testmain.h"
#include "testserver.h"
#include "videodialog.h"

class BrowserHostTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void browserIsChildOfBrowserArea();
    void startsAtCreationSizeThroughEarlyResize();
    void followsDialogResize_data();
    void followsDialogResize();
    void destructionClosesBrowserAndReleasesHandler();

private:
    QListView *listView() const { return dialog_->findChild<QListView *>(QStringLiteral("listView")); }
    QWindow *browserWindow() const;

    TestServer server_;
    VideoDialog *dialog_ = nullptr;
};

QWindow *BrowserHostTest::browserWindow() const
{
    const CefRefPtr<CefBrowser> browser = SimpleHandler::Instance()->FirstBrowser();
    const HWND handle = browser ? browser->GetHost()->GetWindowHandle() : 0;
    return windowWithHandle(handle);
}

void BrowserHostTest::initTestCase()
{
    QVERIFY(server_.start());
    server_.setPage(QStringLiteral("/page"), "<title>Hosted</title><p>The hosted page</p>");
    dialog_ = new VideoDialog(nullptr, server_.url(QStringLiteral("/page")).toString());
    // Before the engine has reported the browser: this resize, and the one the
    // first show sends, find no browser to move.
    dialog_->resize(1100, 800);
    dialog_->show();
    QVERIFY(spinUntil([this] { return dialog_->windowHandle()->isExposed(); }));
    QVERIFY(spinUntil([] { return SimpleHandler::Instance()->FirstBrowser() != nullptr; }, 20000));
    QVERIFY(server_.waitForRequest(QStringLiteral("/page")));
}

void BrowserHostTest::browserIsChildOfBrowserArea()
{
    QCOMPARE(SimpleHandler::Instance()->browsers().size(), std::size_t(1));
    QWindow *window = browserWindow();
    QVERIFY(window);
    QVERIFY(window->parent());
    QCOMPARE(window->parent()->winId(), listView()->winId());
    QVERIFY(window->isVisible());
}

void BrowserHostTest::startsAtCreationSizeThroughEarlyResize()
{
    QVERIFY(listView()->size() != QSize(899, 599));
    QCOMPARE(browserWindow()->geometry(), QRect(0, 0, 899, 599));
}

void BrowserHostTest::followsDialogResize_data()
{
    QTest::addColumn<QSize>("dialogSize");

    // One after the other on the same dialog; an empty size shrinks it to its minimum.
    QTest::newRow("grow") << QSize(1400, 1000);
    QTest::newRow("grow width only") << QSize(1500, 1000);
    QTest::newRow("shrink") << QSize(1000, 750);
    QTest::newRow("shrink to minimum") << QSize(0, 0);
}

void BrowserHostTest::followsDialogResize()
{
    QFETCH(QSize, dialogSize);

    const QSize before = listView()->size();
    dialog_->resize(dialogSize);
    QVERIFY(spinUntil([&] { return listView()->size() != before; }));
    SPIN_COMPARE(browserWindow()->geometry(), QRect(QPoint(0, 0), listView()->size()), 5000);
}

void BrowserHostTest::destructionClosesBrowserAndReleasesHandler()
{
    delete dialog_;
    dialog_ = nullptr;
    QVERIFY(!SimpleHandler::Instance());
}

TEST_MAIN(BrowserHostTest)
#include "tst_browserhost.moc"
