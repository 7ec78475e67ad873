/*
 * Sets up the form on the dialog first, then gives it minimize and maximize buttons, its title and
 * a resource icon.
 */
#include "dialogform.h"

#include "ui_videodialog.h"

#include <QDialog>
#include <QIcon>

void DialogForm::build(QDialog *dialog, Ui_VideoDialog *ui)
{
    ui->setupUi(dialog);
    dialog->setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    dialog->setWindowTitle(QStringLiteral("VovovUvudi"));
    dialog->setWindowIcon(QIcon(QStringLiteral(":/src/ico64.png")));
}
