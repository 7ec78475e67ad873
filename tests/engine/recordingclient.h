#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include "api/string_conversion.h"
#include "cef_browser.h"
#include "cef_client.h"
#include "cef_task.h"
#include "spin.h"

// A client that writes down what the engine tells it; pop-ups are cancelled
// unless allowPopups is set, closes go on unless keepOpen is set.
class RecordingClient : public CefClient, public CefDisplayHandler, public CefLifeSpanHandler, public CefLoadHandler {
public:
    struct Popup {
        CefRefPtr<CefBrowser> opener;
        QString target;
        int disposition;
        bool userGesture;
    };
    struct LoadError {
        int code;
        QString text;
        QString url;
    };

    bool allowPopups = false;
    bool keepOpen = false;
    bool allCallbacksOnUiThread = true;
    QStringList events;  // "created", "doclose", "beforeclose"
    QList<CefRefPtr<CefBrowser>> created;
    QList<CefRefPtr<CefBrowser>> closed;
    QStringList titles;
    QList<Popup> popups;
    QList<LoadError> errors;

    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }

    bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, const CefString &target_url,
                       const CefString &, WindowOpenDisposition target_disposition, bool user_gesture,
                       const CefPopupFeatures &, CefWindowInfo &, CefRefPtr<CefClient> &, CefBrowserSettings &,
                       CefRefPtr<CefDictionaryValue> &, bool *) override
    {
        noteThread();
        popups << Popup{browser, engine::toQString(target_url), target_disposition, user_gesture};
        return !allowPopups;
    }
    void OnTitleChange(CefRefPtr<CefBrowser>, const CefString &title) override
    {
        noteThread();
        titles << engine::toQString(title);
    }
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override
    {
        noteThread();
        events << QStringLiteral("created");
        created << browser;
    }
    bool DoClose(CefRefPtr<CefBrowser>) override
    {
        noteThread();
        events << QStringLiteral("doclose");
        return keepOpen;
    }
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override
    {
        noteThread();
        events << QStringLiteral("beforeclose");
        closed << browser;
    }
    void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode errorCode, const CefString &errorText,
                     const CefString &failedUrl) override
    {
        noteThread();
        errors << LoadError{errorCode, engine::toQString(errorText), engine::toQString(failedUrl)};
    }

    // Opens a browser with this client as a child of the window, at rect; null
    // when the engine has not told of it in time.
    CefRefPtr<CefBrowser> openIn(HWND parent, const QString &url, const QRect &rect)
    {
        CefWindowInfo info;
        info.SetAsChild(parent, RECT{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()});
        const int before = created.size();
        if (!CefBrowserHost::CreateBrowser(info, this, url.toStdString(), CefBrowserSettings(), nullptr, nullptr)
            || !spinUntil([&] { return created.size() > before; }))
            return nullptr;
        return created.last();
    }
    // Closes every browser it was told of; true once the engine has closed them all.
    bool closeAll()
    {
        for (const CefRefPtr<CefBrowser> &browser : created)
            browser->GetHost()->CloseBrowser(true);
        return spinUntil([this] { return closed.size() == created.size(); });
    }
    // Lets go of the browsers it was told of, which hold it in turn: kept, neither would be freed.
    void forgetBrowsers()
    {
        created.clear();
        closed.clear();
        popups.clear();
    }

private:
    void noteThread() { allCallbacksOnUiThread = allCallbacksOnUiThread && CefCurrentlyOn(TID_UI); }

    IMPLEMENT_REFCOUNTING(RecordingClient);
};
