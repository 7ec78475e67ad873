/*
 * Checks the pictures compiled into the program's resources through their ":/src" paths. It checks
 * each picture's format, size and alpha channel as QImageReader sees them, that the folder holds
 * exactly those six files, and that their bytes read the same under other default locales. paths()
 * is the one list every test walks or indexes, so the rows of picture_data and the locale test
 * depend on its order. cleanup() runs after each test function and puts the C locale back, so a
 * locale set by one row never reaches the next.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QResource>
#include <QSize>
#include <QtTest>

#include "testmain.h"

// The pictures compiled in from resources/resources.qrc, found by path only,
// as the dialog finds them.
class TestResources : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void picture_data();
    void picture();
    void bundleHoldsOnlyThePictures();
    void sameDataUnderAnyLocale_data();
    void sameDataUnderAnyLocale();

private:
    static const QStringList &paths();
    static QByteArray contents(const QString &path);
};

const QStringList &TestResources::paths()
{
    // Built once, on the first call, and handed out by reference. picture_data picks entries by
    // index, so reordering this list changes which row checks which file.
    static const QStringList all = {
        QStringLiteral(":/src/ico64.png"), QStringLiteral(":/src/QQonline.png"), QStringLiteral(":/src/QR.png"),
        QStringLiteral(":/src/tel.png"),   QStringLiteral(":/src/LINEQR.jpg"),   QStringLiteral(":/src/ico50.png"),
    };
    return all;
}

QByteArray TestResources::contents(const QString &path)
{
    QFile file(path);
    // An unreadable path gives an empty array, which sameDataUnderAnyLocale counts as a failure.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void TestResources::cleanup()
{
    // Runs after every data row too, so the default locale set in sameDataUnderAnyLocale lasts for
    // only that row.
    QLocale::setDefault(QLocale::c());
}

void TestResources::picture_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("alpha");

    QTest::newRow("window icon") << paths().at(0) << QByteArray("png") << QSize(64, 64) << true;
    QTest::newRow("QQ badge") << paths().at(1) << QByteArray("png") << QSize(300, 300) << true;
    QTest::newRow("WeChat QR code") << paths().at(2) << QByteArray("png") << QSize(200, 200) << false;
    QTest::newRow("telephone") << paths().at(3) << QByteArray("png") << QSize(455, 461) << true;
    QTest::newRow("LINE QR code") << paths().at(4) << QByteArray("jpeg") << QSize(615, 615) << false;
    QTest::newRow("small icon, never shown") << paths().at(5) << QByteArray("png") << QSize(50, 50) << true;
}

void TestResources::picture()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);
    QFETCH(bool, alpha);

    QVERIFY(QFile::exists(path));

    const QResource resource(path);
    QVERIFY(resource.isValid());
    // Stored as the image files are, not compressed a second time.
    QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
    // Format version 1 has no modification times; 2 and later record them.
    QVERIFY(resource.lastModified().isValid());

    // The reader takes format and size from the file's header before read() decodes anything; the
    // size is checked again on the decoded image.
    QImageReader reader(path);
    QCOMPARE(reader.format(), format);
    QCOMPARE(reader.size(), size);

    const QImage image = reader.read();
    // A null image puts the reader's own error text into the failure message.
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), size);
    QCOMPARE(image.hasAlphaChannel(), alpha);
}

void TestResources::bundleHoldsOnlyThePictures()
{
    QStringList expected;
    // Only file names are compared, because entryList gives names relative to ":/src". For
    // example, ":/src/QR.png" becomes "QR.png".
    for (const QString &path : paths())
        expected << QFileInfo(path).fileName();
    expected.sort();
    // Both lists are sorted, so their order does not matter. Any extra entry, a subfolder
    // included, makes the comparison fail.
    QStringList found = QDir(QStringLiteral(":/src")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    found.sort();
    QCOMPARE(found, expected);
}

void TestResources::sameDataUnderAnyLocale_data()
{
    QTest::addColumn<QLocale>("locale");

    QTest::newRow("Chinese, China") << QLocale(QLocale::Chinese, QLocale::China);
    QTest::newRow("German, Germany") << QLocale(QLocale::German, QLocale::Germany);
    QTest::newRow("Arabic, Egypt") << QLocale(QLocale::Arabic, QLocale::Egypt);
}

void TestResources::sameDataUnderAnyLocale()
{
    QFETCH(QLocale, locale);

    // The reference bytes are read under whatever default locale is in force before this row
    // switches it.
    QList<QByteArray> underC;
    for (const QString &path : paths())
        underC << contents(path);

    // From here on, every read happens under the row's locale.
    QLocale::setDefault(locale);
    for (int i = 0; i < paths().size(); ++i) {
        const QString &path = paths().at(i);
        QVERIFY2(QFile::exists(path), qPrintable(path));
        const QByteArray data = contents(path);
        QVERIFY2(!data.isEmpty(), qPrintable(path));
        // Index i matches the reference by position, since both loops walk paths() in the same
        // order.
        QVERIFY2(data == underC.at(i), qPrintable(path));
    }
}

TEST_GUILESS_MAIN(TestResources)
#include "tst_resources.moc"
