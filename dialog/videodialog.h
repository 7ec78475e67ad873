#ifndef VIDEODIALOG_H
#define VIDEODIALOG_H

#include <QDialog>
#include <QString>

class Ui_VideoDialog;

// The program's one window: the browser area above, the vendor's contact row
// with the copy-link button and the "do not pop up again" box below.
class VideoDialog : public QDialog
{
    Q_OBJECT

public:
    VideoDialog(QWidget *parent, QString url);
    ~VideoDialog() override;

private slots:
    void on_pbnCopyLink_clicked();

private:
    void setupContactPanel();

    QString m_url;
    Ui_VideoDialog *ui;
};

#endif // VIDEODIALOG_H
