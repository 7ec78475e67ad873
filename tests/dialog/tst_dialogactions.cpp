/*
 * Exercises VideoDialog's copy-link button and its picture labels by clicking them as a user
 * would. Before each case, init routes the listed URL schemes to one shared UrlCatcher, so a click
 * that would open a link is recorded instead of launched; cleanup removes those routes again.
 * copyLink checks the clipboard and the confirmation box that MessageBoxCloser records.
 * qqLinkTargets finds the drawn picture and the red text rows by pixel colour and clicks points on
 * them. linkDoesNotWaitForDesktop drops the routes and puts a slow opener script first on PATH,
 * then times the click.
 */
#include "labelpicture.h"
#include "messageboxcloser.h"
#include "spin.h"
#include "testmain.h"
#include "videodialog.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The URL the lblQQ label must open, compared both as a tolerant-mode QUrl and as text.
const QString qqLink =
    QStringLiteral("tencent://AddContact/?fromId=45&fromSubId=1&subcmd=all&uin=3817264509&website=www.example.com");

// Takes the place of the desktop's URL handlers.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    // Every URL received, in arrival order; init empties it, and the cases check its size and
    // first entry.
    QList<QUrl> urls;

public slots:
    // init passes this slot to setUrlHandler by its name as text, so the name must stay "handle".
    void handle(const QUrl &url) { urls.append(url); }
};

// Routed to m_catcher in init, and unset in cleanup and at the start of linkDoesNotWaitForDesktop.
const QStringList desktopSchemes = {QStringLiteral("tencent"), QStringLiteral("http"), QStringLiteral("https"),
                                    QStringLiteral("mailto"), QStringLiteral("file")};

// The rows of red text (the two lines under the QQ picture) below a given
// height, as the rectangles their red pixels cover.
QVector<QRect> redTextLines(QLabel &label, int below)
{
    // Renders the label as it is drawn; RGB32 gives pixelColor plain opaque channels to compare.
    const QImage image = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVector<QRect> lines;
    bool inLine = false;
    // Starts one row under `below`, so the picture's bottom row is never counted as text.
    for (int y = below + 1; y < image.height(); ++y) {
        QRect row;
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Strong red only: (255, 0, 0) counts, (200, 100, 100) does not, so anti-aliased or
            // dark pixels stay out.
            if (c.red() >= 200 && c.green() <= 60 && c.blue() <= 60)
                row |= QRect(x, y, 1, 1);
        }
        // Adjacent rows with red merge into one line; a row without red ends it. Red in rows 50–60
        // and 62–70 gives two rectangles.
        if (row.isEmpty()) {
            inLine = false;
        } else if (inLine) {
            lines.last() |= row;
        } else {
            lines.append(row);
            inLine = true;
        }
    }
    // Empty when nothing red lies under the given height.
    return lines;
}

}  // namespace

class TestDialogActions : public QObject {
    Q_OBJECT

private slots:
    void copyLink_data();
    void copyLink();
    void qqLinkTargets();
    void otherLabelsOpenNothing_data();
    void otherLabelsOpenNothing();
    void linkDoesNotWaitForDesktop();

    void init();
    void cleanup();

private:
    // Shared by cleanup and by the case that needs the platform's own opener.
    void removeDesktopHandlers();

    // Lives for the whole run; only its urls list is reset per case.
    UrlCatcher m_catcher;
};

void TestDialogActions::init()
{
    for (const QString &scheme : desktopSchemes)
        QDesktopServices::setUrlHandler(scheme, &m_catcher, "handle");
    // Cleared so URLs from a previous case cannot satisfy this one.
    m_catcher.urls.clear();
}

void TestDialogActions::cleanup()
{
    removeDesktopHandlers();
}

void TestDialogActions::removeDesktopHandlers()
{
    for (const QString &scheme : desktopSchemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void TestDialogActions::copyLink_data()
{
    QTest::addColumn<QString>("url");

    // An empty link must leave the clipboard empty, replacing the preset text.
    QTest::newRow("empty") << QString();
    QTest::newRow("plain") << QStringLiteral("http://127.0.0.1:8080/watch?v=1&t=2#top");
    QTest::newRow("non-ASCII") << QStringLiteral("http://例え.テスト/视频?标题=中文&ä=ö");
    // Leading and trailing blanks must reach the clipboard untrimmed.
    QTest::newRow("blanks kept") << QStringLiteral("  http://127.0.0.1/ \t");
}

void TestDialogActions::copyLink()
{
    QFETCH(QString, url);

    VideoDialog dialog(nullptr, url);
    dialog.show();
    // Clicks sent before the window is exposed may not be delivered.
    QVERIFY(spinUntilExposed(dialog.windowHandle()));
    auto *button = dialog.findChild<QPushButton *>(QStringLiteral("pbnCopyLink"));
    QVERIFY(button);

    // Every press copies and confirms again.
    for (int press = 1; press <= 2; ++press) {
        // Different preset text per press, so a value left over from the first press cannot pass
        // the second.
        QGuiApplication::clipboard()->setText(QStringLiteral("before press %1").arg(press));
        // A new closer per press, so seen holds only the box this press opens.
        MessageBoxCloser closer;
        // Returns once the box it opens has been answered.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(closer.seen.size(), 1);
        QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), url);

        const MessageBoxCloser::Box &box = closer.seen.first();
        QCOMPARE(box.title, QStringLiteral("提示"));
        QCOMPARE(box.text, QStringLiteral("复制成功"));
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.buttonCount, 1);
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.parent, &dialog);
    }
}

void TestDialogActions::qqLinkTargets()
{
    VideoDialog dialog(nullptr, QString());
    dialog.show();
    QVERIFY(spinUntilExposed(dialog.windowHandle()));
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("lblQQ"));
    QVERIFY(label);

    // The red text is searched below this rectangle, so it must not be empty.
    const QRect picture = drawnPictureRect(*label);
    QVERIFY(!picture.isEmpty());
    const QVector<QRect> lines = redTextLines(*label, picture.bottom());
    QCOMPARE(lines.size(), 2);  // "QQ: …" and "TEL: …"

    // Corners are moved in by one pixel so each target lies inside the picture, not on its edge.
    const QRect inner = picture.adjusted(1, 1, -1, -1);
    // Five points on the picture plus three per text line: 11 targets for the two lines.
    QVector<QPoint> targets = {picture.center(), inner.topLeft(), inner.topRight(), inner.bottomLeft(),
                               inner.bottomRight()};
    for (const QRect &line : lines) {
        const int y = line.center().y();
        targets << QPoint(line.left(), y) << QPoint(line.center().x(), y) << QPoint(line.right(), y);
    }

    for (const QPoint &target : targets) {
        m_catcher.urls.clear();
        QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, target);
        // Exactly one URL per click, so a click that opens the link twice fails.
        QCOMPARE(m_catcher.urls.size(), 1);
        QCOMPARE(m_catcher.urls.first(), QUrl(qqLink, QUrl::TolerantMode));
        // The desktop sees the scheme and host in lower case.
        QCOMPARE(m_catcher.urls.first().toString(),
                 QString(qqLink).replace(QStringLiteral("AddContact"), QStringLiteral("addcontact")));
    }

    // Blank space beside the link is not part of it.
    m_catcher.urls.clear();
    // Clicked first and then checked to lie outside the picture, so a layout that moves the
    // picture over (1, 1) fails the case.
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    QVERIFY(!picture.contains(1, 1));
    QCOMPARE(m_catcher.urls.size(), 0);
}

void TestDialogActions::otherLabelsOpenNothing_data()
{
    QTest::addColumn<QString>("label");
    QTest::newRow("lblLineQR") << "lblLineQR";
    QTest::newRow("lblTel") << "lblTel";
    QTest::newRow("lblWeChat") << "lblWeChat";
}

void TestDialogActions::otherLabelsOpenNothing()
{
    QFETCH(QString, label);

    VideoDialog dialog(nullptr, QString());
    dialog.show();
    QVERIFY(spinUntilExposed(dialog.windowHandle()));
    auto *widget = dialog.findChild<QLabel *>(label);
    QVERIFY(widget);

    // Everywhere on the label, picture and text alike.
    for (int y = 2; y < widget->height(); y += 6) {
        for (int x = 2; x < widget->width(); x += 6)
            QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    }
    // Counted once after every click, so any single click that opened a URL fails.
    QCOMPARE(m_catcher.urls.size(), 0);
}

void TestDialogActions::linkDoesNotWaitForDesktop()
{
    // No handler for the scheme: the desktop's opener gets the link. This one
    // notes what it got and then takes its time, as a slow opener would.
    removeDesktopHandlers();
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString opener = bin.filePath(QStringLiteral("xdg-open"));
    const QString received = bin.filePath(QStringLiteral("received"));
    QFile script(opener);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script detaches its standard streams, writes its first argument into "received" beside
    // itself, then sleeps 5 s.
    script.write("#!/bin/sh\n"
                 "exec >/dev/null 2>&1 </dev/null\n"
                 "printf '%s' \"$1\" > \"$(dirname \"$0\")/received\"\n"
                 "sleep 5\n");
    script.close();
    // Without the owner's execute bit the script cannot be run as the opener.
    QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    // Prepended, so this script is found before any system opener of the same name.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    // Restores PATH on every exit, including an early return from a failed check.
    const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });

    VideoDialog dialog(nullptr, QString());
    dialog.show();
    QVERIFY(spinUntilExposed(dialog.windowHandle()));
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("lblQQ"));
    const QPoint picture = drawnPictureRect(*label).center();

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, picture);
    const qint64 blocked = clock.elapsed();
    // The bound lies well under the script's 5 s sleep, so a click that waits for the opener to
    // end fails.
    QVERIFY2(blocked < 2000, qPrintable(QStringLiteral("the click took %1 ms").arg(blocked)));

    const auto receivedText = [&received] {
        QFile file(received);
        // Empty until the script has written the file.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // Spins up to 5000 ms for the script to run; the opener receives the percent-encoded form of
    // the URL.
    SPIN_COMPARE(receivedText(), QString::fromLatin1(QUrl(qqLink, QUrl::TolerantMode).toEncoded()), 5000);
}

TEST_MAIN(TestDialogActions)
#include "tst_dialogactions.moc"
