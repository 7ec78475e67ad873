#ifndef VIDEODIALOG_H
#define VIDEODIALOG_H

#include <QDialog>
#include <QString>

#include "cef_browser.h"
#include "platform.h"
#include "popuppreference.h"

class QResizeEvent;
class SimpleHandler;
class Ui_VideoDialog;

// The program's one window: the browser area above, the vendor's contact row
// with the copy-link button and the "do not pop up again" box below.
class VideoDialog : public QDialog {
    Q_OBJECT

public:
    // Keeps the "do not pop up again" choice where PopupPreference::ofThisProgram() says.
    VideoDialog(QWidget *parent, QString url);
    // Keeps it in the given files instead.
    VideoDialog(QWidget *parent, QString url, const PopupPreference &preference);
    ~VideoDialog() override;

protected slots:
    // Keeps the browser's window the size of the browser area.
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void on_pbnCopyLink_clicked();

private:
    void setupContactPanel();
    // Starts the browser engine and asks it for a browser inside listView.
    void createBrowser();
    bool initCef();

    QString m_url;
    Ui_VideoDialog *ui;
    HWND m_hwnd;
    RECT m_rect;
    CefWindowInfo m_windowInfo;
    CefRefPtr<SimpleHandler> m_handler;
};

#endif  // VIDEODIALOG_H
