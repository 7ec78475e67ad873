/*
 * Checks that the dialog's texts change with the locale: every caption, label, screen-reader name
 * and description, plus the confirmation box that copying the link opens. textsOf gathers these in
 * a fixed order, and textsIn builds a dialog with the translator for one locale installed.
 * initTestCase records the list once with no translator; chineseAsWritten requires other locales
 * to match it exactly, and english checks English strings by their position in the list.
 */
#include "messageboxcloser.h"
#include "spin.h"
#include "testmain.h"
#include "translation.h"
#include "videodialog.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QTranslator>
#include <QtTest>

namespace {

// Every text the dialog shows or gives a screen reader, with the copy
// confirmation's title and text at the end.
QStringList textsOf(VideoDialog &dialog)
{
    // Shown, as the program shows it before anyone can press the button.
    dialog.show();
    // A dialog that never shows yields one marker string, so the later comparison fails and prints
    // the reason instead of crashing.
    if (!spinUntilExposed(dialog.windowHandle()))
        return {QStringLiteral("the dialog did not show")};
    QStringList texts{dialog.windowTitle()};
    // The order matters: english reads the title at index 0 and the two button texts at indexes 1
    // and 2.
    for (const char *name : {"pbnCopyLink", "checkBox"})
        texts << dialog.findChild<QAbstractButton *>(QLatin1String(name))->text();
    for (const char *name : {"lblLineQR", "lblQQ", "lblTel", "lblWeChat", "listView"}) {
        auto *widget = dialog.findChild<QWidget *>(QLatin1String(name));
        // Each of the four labels adds three entries: its text, then its accessible name and
        // description. The list view is not a QLabel, so it adds only the accessible pair, which
        // makes ten spoken entries in all.
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << label->text();
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        texts << accessible->text(QAccessible::Name) << accessible->text(QAccessible::Description);
    }

    // The closer is created before the click so it records the box that the click opens.
    MessageBoxCloser closer;
    dialog.findChild<QPushButton *>(QStringLiteral("pbnCopyLink"))->click();
    // Each failure still appends two entries, so the title and text remain the last two items and
    // the index-based checks in english stay aligned.
    if (closer.seen.isEmpty())
        return texts << QStringLiteral("no box") << QString();
    if (!closer.seen.first().becameActive)
        return texts << QStringLiteral("the box never became active") << QString();
    return texts << closer.seen.first().title << closer.seen.first().text;
}

QStringList textsIn(const QLocale &locale)
{
    // The translator is declared before the dialog, so it is destroyed after the dialog and stays
    // installed while the texts are read.
    QScopedPointer<QTranslator> translator(DialogTranslation::install(locale));
    VideoDialog dialog(nullptr, QString());
    return textsOf(dialog);
}

}  // namespace

class TestTranslation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void chineseAsWritten_data();
    void chineseAsWritten();
    void english_data();
    void english();

private:
    // Filled once by initTestCase, before any translator is installed, and shared by every row of
    // chineseAsWritten.
    QStringList m_asWritten;
};

void TestTranslation::initTestCase()
{
    VideoDialog dialog(nullptr, QString());
    m_asWritten = textsOf(dialog);
    // Confirms that the baseline holds known source strings, so a broken baseline cannot pass
    // simply by equalling itself.
    for (const QString &text : {QStringLiteral("复制链接"), QStringLiteral("勾选不再弹窗"), QStringLiteral("提示"),
                                QStringLiteral("复制成功"), QStringLiteral("网页")})
        QVERIFY2(m_asWritten.contains(text), qPrintable(text));
}

void TestTranslation::chineseAsWritten_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("zh_CN") << QLocale(QStringLiteral("zh_CN"));
    QTest::newRow("zh_TW") << QLocale(QStringLiteral("zh_TW"));
    QTest::newRow("C") << QLocale::c();
    // Unknown locales and locales with no translation must fall back to the source texts
    // unchanged.
    QTest::newRow("an unknown language") << QLocale(QStringLiteral("xx_YY"));
    QTest::newRow("a language without a translation") << QLocale(QStringLiteral("de_DE"));
}

// Byte for byte what the dialog shows without a translation.
void TestTranslation::chineseAsWritten()
{
    QFETCH(QLocale, locale);
    QCOMPARE(textsIn(locale), m_asWritten);
}

void TestTranslation::english_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("en_US") << QLocale(QStringLiteral("en_US"));
    QTest::newRow("en_GB") << QLocale(QStringLiteral("en_GB"));
}

void TestTranslation::english()
{
    QFETCH(QLocale, locale);
    const QStringList texts = textsIn(locale);

    QCOMPARE(texts.mid(0, 3), (QStringList{QStringLiteral("VovovUvudi"), QStringLiteral("Copy link"),
                                           QStringLiteral("Don't show this again")}));
    QCOMPARE(texts.mid(texts.size() - 2), (QStringList{QStringLiteral("Notice"), QStringLiteral("Link copied")}));
    // The contact lines, and what a screen reader says: each picture's name,
    // then its lines; the page's name.
    const QStringList expected{
        QStringLiteral("LINE QR code"),
        QStringLiteral("LINE ID: Zadaravovirovez"),
        QStringLiteral("QQ 3817264509"),
        QStringLiteral("QQ: 3817264509 TEL: 4006271948"),
        QStringLiteral("Telephone"),
        QStringLiteral("Facebook group: Darlomi(DLM)"),
        QStringLiteral("WeChat QR code"),
        QStringLiteral("Scan the QR code WeChat ID: darlomi520 Email: contact@example.com"),
        QStringLiteral("Web page"),
        QString(),
    };
    QStringList readOut;
    // Skips the title, the two buttons and the box's title and text. It also drops the labels'
    // rich text, which starts with "<html>", so only the ten spoken entries remain.
    for (int i = 3; i < texts.size() - 2; ++i) {
        if (!texts.at(i).startsWith(QLatin1String("<html>")))
            readOut << texts.at(i);
    }
    QCOMPARE(readOut, expected);
    // Nothing is left in Chinese, nor with a full-width sign.
    static const QRegularExpression wide(QStringLiteral("[\\x{2E80}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    // The range covers CJK characters and full-width forms, so any untranslated text or full-width
    // colon fails and is printed.
    for (const QString &text : texts)
        QVERIFY2(!text.contains(wide), qPrintable(text));
}

TEST_MAIN(TestTranslation)
#include "tst_translation.moc"
