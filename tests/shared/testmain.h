#pragma once

// TEST_MAIN and TEST_GUILESS_MAIN: QTEST_MAIN and QTEST_GUILESS_MAIN as QtTest
// writes them (the same application object and attributes), with Qt's
// warnings watched from the first line of main() to the last (qtwarnings.h).

#include <QtTest>

#include "qtwarnings.h"

#if defined(QT_WIDGETS_LIB)
#define TEST_APPLICATION QApplication
#elif defined(QT_GUI_LIB)
#define TEST_APPLICATION QGuiApplication
#else
#define TEST_APPLICATION QCoreApplication
#endif

#define TEST_MAIN_WITH(Application, TestObject)          \
    int main(int argc, char *argv[])                     \
    {                                                    \
        QtWarnings::watch();                             \
        int result = 0;                                  \
        {                                                \
            QTest::Internal::callInitMain<TestObject>(); \
            Application app(argc, argv);                 \
            app.setAttribute(Qt::AA_Use96Dpi, true);     \
            TestObject tc;                               \
            QTEST_SET_MAIN_SOURCE_PATH                   \
            result = QtWarnings::exec(&tc, argc, argv);  \
        }                                                \
        return QtWarnings::finish(result);               \
    }

#define TEST_MAIN(TestObject) TEST_MAIN_WITH(TEST_APPLICATION, TestObject)
#define TEST_GUILESS_MAIN(TestObject) TEST_MAIN_WITH(QCoreApplication, TestObject)
