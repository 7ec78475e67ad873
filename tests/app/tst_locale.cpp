#include <QtTest>

#include "programrun.h"
#include "testmain.h"

// The program takes the language of its texts from the locale it is started
// in: the copy confirmation's title shows which.
class TestLocale : public QObject {
    Q_OBJECT

private slots:
    void confirmationTitle_data();
    void confirmationTitle();
};

void TestLocale::confirmationTitle_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("language");  // the LANGUAGE list of preferred languages; empty: unset
    QTest::addColumn<QString>("title");

    QTest::newRow("English") << "en_US.UTF-8"
                             << ""
                             << "Notice";
    QTest::newRow("Chinese") << "zh_CN.UTF-8"
                             << ""
                             << "提示";
    QTest::newRow("C") << "C"
                       << ""
                       << "提示";
    QTest::newRow("an unknown locale") << "xx_YY.UTF-8"
                                       << ""
                                       << "提示";
    QTest::newRow("Chinese, then English") << "zh_CN.UTF-8"
                                           << "zh_CN:en"
                                           << "提示";
    QTest::newRow("German, then English") << "de_DE.UTF-8"
                                          << "de:en"
                                          << "Notice";
}

void TestLocale::confirmationTitle()
{
    QFETCH(QString, lang);
    QFETCH(QString, language);
    QFETCH(QString, title);

    ProgramRun run;
    {
        // Only the program starts in the row's locale. The X tools the test
        // runs keep the suite's UTF-8 locale (the row's may not be installed
        // here), or they print a Chinese title escaped.
        const QByteArray suiteLocale = qgetenv("LC_ALL");
        qunsetenv("LC_ALL");
        qputenv("LANG", lang.toUtf8());
        if (!language.isEmpty())
            qputenv("LANGUAGE", language.toUtf8());
        const bool started = run.start({QStringLiteral("http://127.0.0.1:1/")});
        qputenv("LC_ALL", suiteLocale);
        qunsetenv("LANGUAGE");
        QVERIFY(started);
    }
    QVERIFY2(!run.waitForDialog().isEmpty(), run.standardError().constData());
    QCOMPARE(run.useCopyButton(10000, title), QString());
    QCOMPARE(run.closeCleanly(20000), QString());
}

TEST_MAIN(TestLocale)
#include "tst_locale.moc"
