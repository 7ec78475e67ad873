#ifndef DIALOGFORM_H
#define DIALOGFORM_H

class QDialog;
class Ui_VideoDialog;

// The program's window as it is before its browser: the form, the title bar's
// minimize and maximize buttons, the program's title and icon. The benchmark's
// dialog without a browser is built by the same code.
class DialogForm {
public:
    static void build(QDialog *dialog, Ui_VideoDialog *ui);
};

#endif  // DIALOGFORM_H
