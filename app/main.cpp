#include "videodialog.h"

#include <QApplication>
#include <QString>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QString url = "";
    // Qt's own argument list keeps characters outside the locale's charset.
    if (argc > 1)
        url = QCoreApplication::arguments().at(1);
    VideoDialog dlg(nullptr, url);
    dlg.show();
    int rc = app.exec();
    return rc;
}
