/*
 * Checks the dialog's structure and resizing directly. It checks where each named layout and
 * widget sits, with its spacing, margins, size limits, style sheet and text. It also checks the
 * focus order, the window's title, flags, size and icon, and the exact HTML and alignment of the
 * contact labels. The pictures and links are parsed back out of that HTML and compared with the
 * picture's painted size. Every test builds its own dialog with a null parent and an empty string.
 * itemOf locates an object inside its parent layout, and readDocument turns a label's rich text
 * into lists that can be compared.
 */
#include "labelpicture.h"
#include "spin.h"
#include "testmain.h"
#include "videodialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

namespace {

// The style sheet expected on both the copy button and the check box.
const QString styleSheet = QStringLiteral("font: 14pt \"Arial\";");
// Used in both the expected HTML and the expected link list, so the two checks always agree on the
// target.
const QString qqLink =
    QStringLiteral("tencent://AddContact/?fromId=45&fromSubId=1&subcmd=all&uin=3817264509&website=www.example.com");

// Looks only at the direct items of one layout, without recursion. It matches either a widget or a
// nested layout, reports the position through index, and returns null with index untouched if the
// object is not found.
QLayoutItem *itemOf(QLayout *layout, QObject *object, int *index)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == object || item->layout() == object) {
            *index = i;
            return item;
        }
    }
    return nullptr;
}

// The pictures and link targets a label's rich text holds, in order.
void readDocument(const QLabel &label, QStringList *pictures, QStringList *links)
{
    // Parsing into a fresh document makes the result depend only on the markup, not on how the
    // label paints. Each image becomes "name WxH" from its width and height attributes, so a 140
    // by 140 picture gives "... 140x140".
    QTextDocument document;
    document.setHtml(label.text());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
                pictures->append(QStringLiteral("%1 %2x%3").arg(image.name()).arg(image.width()).arg(image.height()));
            }
            // A single anchor spans several fragments: the blanks, the image and the styled span.
            // Deduplicating lists each target once.
            if (format.isAnchor() && !links->contains(format.anchorHref()))
                links->append(format.anchorHref());
        }
    }
}

}  // namespace

Q_DECLARE_METATYPE(QMargins)

class TestVideoDialog : public QObject {
    Q_OBJECT

private slots:
    void widgetTree_data();
    void widgetTree();
    void focusOrder();
    void window();
    void contactPanelHtml_data();
    void contactPanelHtml();
    void picturesAndLinks_data();
    void picturesAndLinks();
    void cannotShrinkBelowLayoutMinimum();
    void growingEnlargesOnlyBrowserArea();
};

// Each row's tag is an object name, which widgetTree looks up with findChild. A value of -1 marks
// a layout-only column that does not apply to a widget, and QSize() marks a widget-only column
// that does not apply to a layout.
void TestVideoDialog::widgetTree_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("container");  // "VideoDialog" for the dialog's own layout
    QTest::addColumn<int>("position");       // index in a box layout, row in the grid
    QTest::addColumn<int>("spacing");        // layouts only
    QTest::addColumn<QMargins>("margins");   // layouts only
    QTest::addColumn<int>("itemCount");      // layouts only
    QTest::addColumn<QSize>("minimumSize");  // widgets only
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<QString>("text");  // null: set by the contact panel, checked below

    // Only the outer layout has margins, 11 on each side; every nested layout adds none.
    const QMargins none;
    const QSize noMinimum(0, 0);
    QTest::newRow("verticalLayout") << "QVBoxLayout"
                                    << "VideoDialog" << -1 << 6 << QMargins(11, 11, 11, 11) << 1 << QSize() << QString()
                                    << QString();
    // The grid holds two items, at rows 0 and 2, so its row 1 stays empty.
    QTest::newRow("gridLayout") << "QGridLayout"
                                << "verticalLayout" << 0 << 6 << none << 2 << QSize() << QString() << QString();
    QTest::newRow("listView") << "QListView"
                              << "gridLayout" << 0 << -1 << none << -1 << QSize(900, 600) << QString() << QString();
    QTest::newRow("horizontalLayout") << "QHBoxLayout"
                                      << "gridLayout" << 2 << 6 << none << 5 << QSize() << QString() << QString();
    QTest::newRow("lblLineQR") << "QLabel"
                               << "horizontalLayout" << 0 << -1 << none << -1 << noMinimum << QString() << QString();
    QTest::newRow("lblQQ") << "QLabel"
                           << "horizontalLayout" << 1 << -1 << none << -1 << noMinimum << QString() << QString();
    QTest::newRow("lblTel") << "QLabel"
                            << "horizontalLayout" << 2 << -1 << none << -1 << noMinimum << QString() << QString();
    QTest::newRow("lblWeChat") << "QLabel"
                               << "horizontalLayout" << 3 << -1 << none << -1 << noMinimum << QString() << QString();
    QTest::newRow("verticalLayout_2") << "QVBoxLayout"
                                      << "horizontalLayout" << 4 << 6 << none << 2 << QSize() << QString() << QString();
    // Only the height has a minimum of 30; the width is left free.
    QTest::newRow("pbnCopyLink") << "QPushButton"
                                 << "verticalLayout_2" << 0 << -1 << none << -1 << QSize(0, 30) << styleSheet
                                 << QStringLiteral("复制链接");
    QTest::newRow("checkBox") << "QCheckBox"
                              << "verticalLayout_2" << 1 << -1 << none << -1 << noMinimum << styleSheet
                              << QStringLiteral("勾选不再弹窗");
}

void TestVideoDialog::widgetTree()
{
    QFETCH(QString, className);
    QFETCH(QString, container);
    QFETCH(int, position);
    QFETCH(int, spacing);
    QFETCH(QMargins, margins);
    QFETCH(int, itemCount);
    QFETCH(QSize, minimumSize);
    QFETCH(QString, styleSheet);
    QFETCH(QString, text);

    VideoDialog dialog(nullptr, QString());
    QCOMPARE(dialog.objectName(), QStringLiteral("VideoDialog"));
    // The object is found anywhere below the dialog, so the container and position checks below
    // are what pin down where it sits.
    QObject *object = dialog.findChild<QObject *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(object);
    QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);

    if (container == QLatin1String("VideoDialog")) {
        // The top-level row must be the dialog's own layout, not merely a layout somewhere inside
        // it.
        QCOMPARE(dialog.layout(), object);
    } else {
        QLayout *parentLayout = dialog.findChild<QLayout *>(container);
        QVERIFY(parentLayout);
        int index = -1;
        QLayoutItem *item = itemOf(parentLayout, object, &index);
        QVERIFY2(item, "not inside its layout");
        QCOMPARE(item->alignment(), Qt::Alignment());
        // A grid reports its position as a row; the item must sit in column 0 and span a single
        // cell.
        if (auto *grid = qobject_cast<QGridLayout *>(parentLayout)) {
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
            QCOMPARE(row, position);
            QCOMPARE(column, 0);
            QCOMPARE(rowSpan, 1);
            QCOMPARE(columnSpan, 1);
        } else {
            QCOMPARE(index, position);
            // For a box layout the position is the plain index, and a stretch factor of 0 means
            // extra space is not handed out to that item.
            QCOMPARE(qobject_cast<QBoxLayout *>(parentLayout)->stretch(index), 0);
        }
    }

    // Layouts stop after their own properties. Widgets must instead be direct children of the
    // dialog, whichever layout holds them, and have no maximum size.
    if (auto *layout = qobject_cast<QLayout *>(object)) {
        QCOMPARE(layout->spacing(), spacing);
        QCOMPARE(layout->contentsMargins(), margins);
        QCOMPARE(layout->count(), itemCount);
        return;
    }
    auto *widget = qobject_cast<QWidget *>(object);
    QCOMPARE(widget->parentWidget(), &dialog);
    QCOMPARE(widget->minimumSize(), minimumSize);
    QCOMPARE(widget->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QCOMPARE(widget->styleSheet(), styleSheet);
    // Labels have a null expected text because contactPanelHtml checks their markup.
    if (!text.isNull())
        QCOMPARE(widget->property("text").toString(), text);
}

void TestVideoDialog::focusOrder()
{
    VideoDialog dialog(nullptr, QString());
    const QStringList expected = {QStringLiteral("lblLineQR"),   QStringLiteral("lblQQ"),
                                  QStringLiteral("lblTel"),      QStringLiteral("lblWeChat"),
                                  QStringLiteral("pbnCopyLink"), QStringLiteral("checkBox"),
                                  QStringLiteral("listView")};
    QStringList chain;
    // Walks the whole focus chain once, from the widget after the dialog back to the dialog. Other
    // widgets are skipped, so only the relative order of these seven is checked.
    for (QWidget *widget = dialog.nextInFocusChain(); widget != &dialog; widget = widget->nextInFocusChain()) {
        if (expected.contains(widget->objectName()))
            chain << widget->objectName();
    }
    QCOMPARE(chain, expected);
}

void TestVideoDialog::window()
{
    VideoDialog dialog(nullptr, QString());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("VovovUvudi"));
    const QDialog plain;
    // The flags must be exactly a plain QDialog's defaults plus the minimise and maximise buttons.
    QCOMPARE(dialog.windowFlags(), plain.windowFlags() | Qt::WindowMinMaxButtonsHint);
    QCOMPARE(dialog.size(), QSize(920, 692));
    QCOMPARE(dialog.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    const QImage icon(QStringLiteral(":/src/ico64.png"));
    QVERIFY(!icon.isNull());
    // Both through a pixmap, which stores premultiplied alpha.
    QCOMPARE(dialog.windowIcon().pixmap(icon.size()).toImage(), QPixmap::fromImage(icon).toImage());

    // The title must also reach the native window, which exists only once the dialog is shown.
    dialog.show();
    QVERIFY(spinUntilExposed(dialog.windowHandle()));
    QCOMPARE(dialog.windowHandle()->title(), QStringLiteral("VovovUvudi"));
}

void TestVideoDialog::contactPanelHtml_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<Qt::Alignment>("alignment");

    // The QQ link's markup puts 31 blanks before the picture.
    QTest::newRow("lblQQ") << QStringLiteral("<html><head/><body><p align='center'><a href='") + qqLink
                                  + QStringLiteral("' style='text-decoration:none;'>") + QString(31, QLatin1Char(' '))
                                  + QStringLiteral(
                                      "<img src=':/src/QQonline.png' width=\"100\" height=\"100\"/>"
                                      "<span style=\"color:red;font-weight:bold;font-size:12px;\">"
                                      "<br />QQ: 3817264509<br />TEL: 4006271948</span></a></p></body></html>")
                           << (Qt::AlignLeft | Qt::AlignVCenter);
    // This label and the two below are centred; the QQ label above is left-aligned and vertically
    // centred.
    QTest::newRow("lblWeChat") << QStringLiteral(
        "<html> <head> <style> font{font-size:12px;color:red;}</style> </head> <body>"
        "<img src=\":/src/QR.png\" width=\"100\" height=\"100\"> <br/> "
        "<font>扫描二维码(Scan QR code)</font><br/><font>微信号(WeChat ID):darlomi520</font><br/> "
        "<font>Email: contact@example.com</font></body></html>")
                               << Qt::Alignment(Qt::AlignCenter);
    QTest::newRow("lblTel") << QStringLiteral(
        "<html> <head> <style> font{text-align:center;font-size:12px;color:red;}</style> </head> <body>"
        "<img src=\":/src/tel.png\" width=\"140\" height=\"140\"><br/> "
        "<font>Facebook group: Darlomi(DLM)</font> </body></html>")
                            << Qt::Alignment(Qt::AlignCenter);
    QTest::newRow("lblLineQR") << QStringLiteral(
        "<html> <head> <style> font{text-align:center;font-size:12px;color:red;}</style> </head> <body>"
        "<img src=\":/src/LINEQR.jpg\" width=\"120\" height=\"120\"> <br/> <br/> "
        "<font>LINE ID\uFF1AZadaravovirovez</font></body></html>")
                               << Qt::Alignment(Qt::AlignCenter);
}

void TestVideoDialog::contactPanelHtml()
{
    QFETCH(QString, html);
    QFETCH(Qt::Alignment, alignment);

    VideoDialog dialog(nullptr, QString());
    auto *label = dialog.findChild<QLabel *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(label);
    QCOMPARE(label->text(), html);
    QCOMPARE(label->alignment(), alignment);
}

void TestVideoDialog::picturesAndLinks_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("side");
    // Opaque pictures must paint at exactly their side length; the others only within bounds.
    QTest::addColumn<bool>("opaque");  // transparent margins make the drawn part smaller
    QTest::addColumn<QStringList>("links");

    QTest::newRow("lblQQ") << ":/src/QQonline.png" << 100 << false << QStringList{qqLink};
    QTest::newRow("lblWeChat") << ":/src/QR.png" << 100 << true << QStringList();
    QTest::newRow("lblTel") << ":/src/tel.png" << 140 << false << QStringList();
    QTest::newRow("lblLineQR") << ":/src/LINEQR.jpg" << 120 << true << QStringList();
}

void TestVideoDialog::picturesAndLinks()
{
    QFETCH(QString, picture);
    QFETCH(int, side);
    QFETCH(bool, opaque);
    QFETCH(QStringList, links);

    VideoDialog dialog(nullptr, QString());
    dialog.show();
    QVERIFY(spinUntilExposed(dialog.windowHandle()));
    auto *label = dialog.findChild<QLabel *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(label);

    QStringList pictures;
    QStringList foundLinks;
    readDocument(*label, &pictures, &foundLinks);
    // Each label must hold exactly one square image with the expected resource and side.
    QCOMPARE(pictures, QStringList{QStringLiteral("%1 %2x%2").arg(picture).arg(side)});
    QCOMPARE(foundLinks, links);

    const QRect drawn = drawnPictureRect(*label);
    QVERIFY2(!drawn.isEmpty(), "the picture is not drawn");
    // For a non-opaque picture with side 140, both painted dimensions must lie between 71 and 140
    // inclusive.
    if (opaque) {
        QCOMPARE(drawn.size(), QSize(side, side));
    } else {
        const QString size = QStringLiteral("%1x%2").arg(drawn.width()).arg(drawn.height());
        QVERIFY2(drawn.width() <= side && drawn.height() <= side, qPrintable(size));
        QVERIFY2(drawn.width() > side / 2 && drawn.height() > side / 2, qPrintable(size));
    }
}

void TestVideoDialog::cannotShrinkBelowLayoutMinimum()
{
    VideoDialog dialog(nullptr, QString());
    dialog.show();
    QVERIFY(spinUntilExposed(dialog.windowHandle()));
    auto *contactRow = dialog.findChild<QLayout *>(QStringLiteral("horizontalLayout"));
    auto *listView = dialog.findChild<QListView *>(QStringLiteral("listView"));

    // The browser area, the contact row below it, the margins and the
    // spacing between the two grid rows in use.
    const QSize row = contactRow->minimumSize();
    // The list view's minimum of 900 by 600 sits in grid row 0 and the contact row in row 2. For
    // example, a row minimum of 700 by 250 gives a width of max(900, 700) + 22 = 922 and a height
    // of 600 + 6 + 250 + 22 = 878.
    const QSize expected(qMax(900, row.width()) + 2 * 11, 600 + 6 + row.height() + 2 * 11);
    QCOMPARE(dialog.layout()->totalMinimumSize(), expected);
    QCOMPARE(dialog.minimumSize(), expected);

    // An impossible size is clamped up to the minimum. The comparison waits up to 5000 ms because
    // the window system applies resizes asynchronously. The list view must keep its full minimum
    // height of 600.
    dialog.resize(1, 1);
    SPIN_COMPARE(dialog.size(), expected, 5000);
    QCOMPARE(listView->height(), 600);
}

void TestVideoDialog::growingEnlargesOnlyBrowserArea()
{
    VideoDialog dialog(nullptr, QString());
    dialog.show();
    QVERIFY(spinUntilExposed(dialog.windowHandle()));
    auto *listView = dialog.findChild<QListView *>(QStringLiteral("listView"));
    const QStringList contactNames = {QStringLiteral("lblLineQR"),   QStringLiteral("lblQQ"),
                                      QStringLiteral("lblTel"),      QStringLiteral("lblWeChat"),
                                      QStringLiteral("pbnCopyLink"), QStringLiteral("checkBox")};
    QMap<QString, int> heights;
    for (const QString &name : contactNames)
        heights[name] = dialog.findChild<QWidget *>(name)->height();

    // All of the extra width and height must go to the list view. The contact widgets' heights
    // must stay the same; their widths are not checked.
    const QSize start = dialog.size();
    const QSize browserStart = listView->size();
    const QSize growth(300, 200);
    dialog.resize(start + growth);
    SPIN_COMPARE(dialog.size(), start + growth, 5000);
    SPIN_COMPARE(listView->size(), browserStart + growth, 5000);
    for (const QString &name : contactNames)
        QCOMPARE(dialog.findChild<QWidget *>(name)->height(), heights[name]);
}

TEST_MAIN(TestVideoDialog)
#include "tst_videodialog.moc"
