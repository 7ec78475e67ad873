/*
 * Fills the dialog's four contact labels with rich text: each template holds a compiled-in picture
 * and placeholders that translated lines fill in order. The link in the lblQQ label goes to the
 * desktop's URL handler when activated, and each label then gets an accessible description drawn
 * from its own finished text. Only the form's labels are touched.
 */
#include "contactpanel.h"

#include "ui_videodialog.h"

#include <QDesktopServices>
#include <QTextDocument>
#include <QUrl>

namespace {

const char *const vendorSite = "www.example.com";

}  // namespace

void ContactPanel::fill(Ui_VideoDialog &ui)
{
    // With the label as context and a direct connection, the handler runs within the click and
    // goes away with the label; tolerant parsing accepts characters that a strict parse would
    // reject.
    QObject::connect(
        ui.lblQQ, &QLabel::linkActivated, ui.lblQQ,
        [](const QString &link) { QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode)); }, Qt::DirectConnection);

    const QString qqTemplate =
        QStringLiteral(
            "<html><head/><body><p align='center'><a href='tencent://AddContact/?fromId=45&fromSubId=1&subcmd=all&uin=3817264509&website=")
        + QLatin1String(vendorSite) + QStringLiteral("' style='text-decoration:none;'>") + QString(31, QLatin1Char(' '))
        + QStringLiteral(
            "<img src=':/src/QQonline.png' width=\"100\" height=\"100\"/><span style=\"color:red;font-weight:bold;font-size:12px;\"><br />%1<br />%2</span></a></p></body></html>");
    // Each arg() fills the lowest placeholder still left, so the first call sets %1 and the second
    // %2.
    ui.lblQQ->setText(qqTemplate.arg(tr("QQ: 3817264509")).arg(tr("TEL: 4006271948")));

    const QString weChatTemplate = QStringLiteral(
        "<html> <head> <style> font{font-size:12px;color:red;}</style> </head> <body><img src=\":/src/QR.png\" width=\"100\" height=\"100\"> <br/> <font>%1</font><br/><font>%2</font><br/> <font>%3</font></body></html>");
    ui.lblWeChat->setText(weChatTemplate.arg(tr("扫描二维码(Scan QR code)"))
                              .arg(tr("微信号(WeChat ID):darlomi520"))
                              .arg(tr("Email: contact@example.com")));
    ui.lblWeChat->setAlignment(Qt::AlignCenter);

    const QString telTemplate = QStringLiteral(
        "<html> <head> <style> font{text-align:center;font-size:12px;color:red;}</style> </head> <body><img src=\":/src/tel.png\" width=\"140\" height=\"140\"><br/> <font>%1</font> </body></html>");
    ui.lblTel->setText(telTemplate.arg(QStringLiteral("Facebook group: Darlomi(DLM)")));

    const QString lineTemplate = QStringLiteral(
        "<html> <head> <style> font{text-align:center;font-size:12px;color:red;}</style> </head> <body><img src=\":/src/LINEQR.jpg\" width=\"120\" height=\"120\"> <br/> <br/> <font>%1</font></body></html>");
    ui.lblLineQR->setText(lineTemplate.arg(tr("LINE ID：Zadaravovirovez")));

    ui.lblTel->setAlignment(Qt::AlignCenter);
    ui.lblLineQR->setAlignment(Qt::AlignCenter);

    // A screen reader says the picture's name, which the form gives, and then
    // the lines under it.
    for (QLabel *label : {ui.lblLineQR, ui.lblQQ, ui.lblTel, ui.lblWeChat}) {
        // A fresh document per label turns its rich text into plain text; each picture becomes an
        // object-replacement character, which is removed, and simplified() joins the lines with
        // single spaces.
        QTextDocument document;
        document.setHtml(label->text());
        label->setAccessibleDescription(document.toPlainText().remove(QChar::ObjectReplacementCharacter).simplified());
    }
}
