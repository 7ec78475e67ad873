// The benchmark's floor: the program's dialog as it would be without a browser
// (the same form, title, icon, contact row, texts and stored check box, built
// by the dialog's own code), and without the engine's libraries. What the
// program takes beyond this is what its browser costs.
#include "contactpanel.h"
#include "dialogform.h"
#include "popuppreference.h"
#include "storedchoice.h"
#include "translation.h"
#include "ui_videodialog.h"

#include <QApplication>
#include <QDialog>
#include <QLocale>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    DialogTranslation::install(QLocale::system());
    QDialog dialog;
    Ui_VideoDialog ui;
    DialogForm::build(&dialog, &ui);
    ContactPanel::fill(ui);
    new StoredChoice(ui.checkBox, ui.verticalLayout_2, PopupPreference::ofThisProgram(), &dialog);
    dialog.show();
    return app.exec();
}
