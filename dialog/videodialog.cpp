#include "videodialog.h"

#include "cef_app.h"
#include "popuppreference.h"
#include "simple_handler.h"
#include "ui_videodialog.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QTextDocument>
#include <QUrl>

#include <utility>

namespace {

const char *const vendorSite = "www.example.com";

} // namespace

// The paths are taken before the engine starts, from the environment the
// program was started with.
VideoDialog::VideoDialog(QWidget *parent, QString url)
    : VideoDialog(parent, std::move(url), PopupPreference::ofThisProgram())
{
}

VideoDialog::VideoDialog(QWidget *parent, QString url, const PopupPreference &preference)
    : QDialog(parent)
    , m_url(std::move(url))
    , ui(new Ui_VideoDialog)
    , m_hwnd(0)
    , m_rect{}
    , m_preference(preference)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    setWindowTitle(QStringLiteral("VovovUvudi"));
    setWindowIcon(QIcon(QStringLiteral(":/src/ico64.png")));
    setupContactPanel();
    createBrowser();

    // Connected before the box is set from the file, so a stored true passes
    // through the writer once at start.
    connect(ui->checkBox, &QCheckBox::stateChanged, this, [this](int state) { m_preference.write(state); });
    ui->checkBox->setChecked(m_preference.read());
}

VideoDialog::~VideoDialog()
{
    // The engine goes first, while the browser area it lives in still exists;
    // the handler and the window description follow as members.
    CefShutdown();
    delete ui;
}

bool VideoDialog::initCef()
{
    CefEnableHighDPISupport();
    CefMainArgs mainArgs(GetModuleHandleW(nullptr));
    CefSettings settings;
    settings.no_sandbox = 1;
    settings.multi_threaded_message_loop = 1;
    settings.log_severity = LOGSEVERITY_DISABLE;
    return CefInitialize(mainArgs, settings, nullptr, nullptr);
}

void VideoDialog::createBrowser()
{
    initCef();
    m_hwnd = ui->listView->winId();
    // Not laid out yet: listView has its minimum size here.
    m_rect = RECT{0, 0, ui->listView->width() - 1, ui->listView->height() - 1};
    m_windowInfo.SetAsChild(m_hwnd, m_rect);
    m_handler = new SimpleHandler(true);
    const CefString url(m_url.toUtf8().toStdString());
    CefBrowserHost::CreateBrowser(m_windowInfo, m_handler.get(), url, CefBrowserSettings(), nullptr, nullptr);
}

void VideoDialog::resizeEvent(QResizeEvent *)
{
    SimpleHandler *handler = SimpleHandler::Instance();
    if (!handler)
        return;
    CefRefPtr<CefBrowser> browser = handler->FirstBrowser();
    if (!browser)
        return;
    const HWND window = browser->GetHost()->GetWindowHandle();
    if (!window)
        return;
    MoveWindow(window, 0, 0, ui->listView->width(), ui->listView->height(), true);
}

void VideoDialog::setupContactPanel()
{
    connect(ui->lblQQ, &QLabel::linkActivated, ui->lblQQ, [](const QString &link) {
        QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
    }, Qt::DirectConnection);

    const QString qqTemplate =
        QStringLiteral("<html><head/><body><p align='center'><a href='tencent://AddContact/?fromId=45&fromSubId=1&subcmd=all&uin=3817264509&website=")
        + QLatin1String(vendorSite)
        + QStringLiteral("' style='text-decoration:none;'>")
        + QString(31, QLatin1Char(' '))
        + QStringLiteral("<img src=':/src/QQonline.png' width=\"100\" height=\"100\"/><span style=\"color:red;font-weight:bold;font-size:12px;\"><br />%1<br />%2</span></a></p></body></html>");
    ui->lblQQ->setText(qqTemplate.arg(tr("QQ: 3817264509")).arg(tr("TEL: 4006271948")));

    const QString weChatTemplate = QStringLiteral(
        "<html> <head> <style> font{font-size:12px;color:red;}</style> </head> <body><img src=\":/src/QR.png\" width=\"100\" height=\"100\"> <br/> <font>%1</font><br/><font>%2</font><br/> <font>%3</font></body></html>");
    ui->lblWeChat->setText(weChatTemplate.arg(tr("扫描二维码(Scan QR code)"))
                               .arg(tr("微信号(WeChat ID):darlomi520"))
                               .arg(tr("Email: contact@example.com")));
    ui->lblWeChat->setAlignment(Qt::AlignCenter);

    const QString telTemplate = QStringLiteral(
        "<html> <head> <style> font{text-align:center;font-size:12px;color:red;}</style> </head> <body><img src=\":/src/tel.png\" width=\"140\" height=\"140\"><br/> <font>%1</font> </body></html>");
    ui->lblTel->setText(telTemplate.arg(QStringLiteral("Facebook group: Darlomi(DLM)")));

    const QString lineTemplate = QStringLiteral(
        "<html> <head> <style> font{text-align:center;font-size:12px;color:red;}</style> </head> <body><img src=\":/src/LINEQR.jpg\" width=\"120\" height=\"120\"> <br/> <br/> <font>%1</font></body></html>");
    ui->lblLineQR->setText(lineTemplate.arg(tr("LINE ID：Zadaravovirovez")));

    ui->lblTel->setAlignment(Qt::AlignCenter);
    ui->lblLineQR->setAlignment(Qt::AlignCenter);

    // A screen reader says the picture's name, which the form gives, and then
    // the lines under it.
    for (QLabel *label : {ui->lblLineQR, ui->lblQQ, ui->lblTel, ui->lblWeChat}) {
        QTextDocument document;
        document.setHtml(label->text());
        label->setAccessibleDescription(document.toPlainText().remove(QChar::ObjectReplacementCharacter).simplified());
    }
}

void VideoDialog::on_pbnCopyLink_clicked()
{
    QGuiApplication::clipboard()->setText(m_url, QClipboard::Clipboard);
    QMessageBox::information(this, tr("提示"), tr("复制成功"), QMessageBox::Ok, QMessageBox::NoButton);
}
