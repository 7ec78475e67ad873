#include "translation.h"
#include "videodialog.h"

#include <QApplication>
#include <QLocale>
#include <QString>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // A Wayland desktop finds the program's name and icon through its desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.example.vovovuvudi"));
    // Before the dialog, which takes its texts while it is built.
    DialogTranslation::install(QLocale::system());
    QString url;
    // Qt's decoded argument list, not the raw bytes of argv.
    if (argc > 1)
        url = QCoreApplication::arguments().at(1);
    VideoDialog dlg(nullptr, url);
    dlg.show();
    int rc = app.exec();
    return rc;
}
