// The benchmark's floor: the program's dialog as it would be without a browser
// (the same form, contact row, title, icon, texts and stored check box), and
// without the engine's libraries. What the program takes beyond this is what
// its browser costs.
#include "contactpanel.h"
#include "popuppreference.h"
#include "translation.h"
#include "ui_videodialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QIcon>
#include <QLocale>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    DialogTranslation::install(QLocale::system());
    QDialog dialog;
    Ui_VideoDialog ui;
    ui.setupUi(&dialog);
    dialog.setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    dialog.setWindowTitle(QStringLiteral("VovovUvudi"));
    dialog.setWindowIcon(QIcon(QStringLiteral(":/src/ico64.png")));
    ContactPanel::fill(ui);
    const PopupPreference preference = PopupPreference::ofThisProgram();
    const PopupPreference::Stored stored = preference.read();
    ui.checkBox->setChecked(stored.value);
    preference.rewrite(stored);
    QObject::connect(ui.checkBox, &QCheckBox::stateChanged, &dialog,
                     [&preference](int state) { preference.write(state); });
    dialog.show();
    return app.exec();
}
