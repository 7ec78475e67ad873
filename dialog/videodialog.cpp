#include "videodialog.h"

#include "cef_app.h"
#include "contactpanel.h"
#include "dialogform.h"
#include "popuppreference.h"
#include "simple_handler.h"
#include "storedchoice.h"
#include "ui_videodialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QtGlobal>

#include <utility>

// The paths are taken before the engine starts, from the environment the
// program was started with.
VideoDialog::VideoDialog(QWidget *parent, QString url)
    : VideoDialog(parent, std::move(url), PopupPreference::ofThisProgram())
{}

VideoDialog::VideoDialog(QWidget *parent, QString url, const PopupPreference &preference)
    : QDialog(parent)
    , m_url(std::move(url))
    , ui(new Ui_VideoDialog)
    , m_hwnd(0)
    , m_rect{}
{
    DialogForm::build(this, ui);
    setupContactPanel();
    createBrowser();
    new StoredChoice(ui->checkBox, ui->verticalLayout_2, preference, this);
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
    ContactPanel::fill(*ui);
}

void VideoDialog::on_pbnCopyLink_clicked()
{
    QGuiApplication::clipboard()->setText(m_url, QClipboard::Clipboard);
    QMessageBox::information(this, tr("提示"), tr("复制成功"), QMessageBox::Ok, QMessageBox::NoButton);
}
