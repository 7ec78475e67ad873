/*
 * Callback interfaces the program implements to hear from browsers. CefClient hands out optional
 * display, life-span and load handlers; a null handler means the engine makes no calls of that
 * kind. Every default body does nothing and answers so the engine goes on: pop-ups open, closes
 * proceed, process messages count as unhandled. The error codes and open dispositions are the
 * values these callbacks receive.
 */
#pragma once

#include "cef_base.h"
#include "cef_browser.h"
#include "cef_string.h"

// A message between processes; this engine sends none.
class CefProcessMessage : public virtual CefBaseRefCounted {};

// Values follow declaration order: PID_BROWSER is 0, PID_RENDERER is 1.
enum CefProcessId {
    PID_BROWSER,
    PID_RENDERER,
};

// Chromium network error codes as reported to OnLoadError.
enum cef_errorcode_t : int {
    // Failures are negative and ERR_NONE is 0; the list is not sorted, as ERR_EMPTY_RESPONSE
    // (-324) comes before -300, so compare by value, never by position.
    ERR_NONE = 0,
    ERR_IO_PENDING = -1,
    ERR_FAILED = -2,
    ERR_ABORTED = -3,
    ERR_INVALID_ARGUMENT = -4,
    ERR_INVALID_HANDLE = -5,
    ERR_FILE_NOT_FOUND = -6,
    ERR_TIMED_OUT = -7,
    ERR_ACCESS_DENIED = -10,
    ERR_BLOCKED_BY_CLIENT = -20,
    ERR_CONNECTION_CLOSED = -100,
    ERR_CONNECTION_RESET = -101,
    ERR_CONNECTION_REFUSED = -102,
    ERR_CONNECTION_ABORTED = -103,
    ERR_CONNECTION_FAILED = -104,
    ERR_NAME_NOT_RESOLVED = -105,
    ERR_INTERNET_DISCONNECTED = -106,
    ERR_ADDRESS_UNREACHABLE = -109,
    ERR_EMPTY_RESPONSE = -324,
    ERR_INVALID_URL = -300,
    ERR_DISALLOWED_URL_SCHEME = -301,
    ERR_UNKNOWN_URL_SCHEME = -302,
};

// Where a page asked a new page to open.
enum WindowOpenDisposition : int {
    // Explicit values, so a disposition received as an int compares directly with these names.
    WOD_UNKNOWN = 0,
    WOD_CURRENT_TAB = 1,
    WOD_SINGLETON_TAB = 2,
    WOD_NEW_FOREGROUND_TAB = 3,
    WOD_NEW_BACKGROUND_TAB = 4,
    WOD_NEW_POPUP = 5,
    WOD_NEW_WINDOW = 6,
    WOD_SAVE_TO_DISK = 7,
    WOD_OFF_THE_RECORD = 8,
    WOD_IGNORE_ACTION = 9,
};

// Each value pairs with a Set flag; a value counts only when its flag is non-zero. For a page
// asking for just a width of 400: width 400, widthSet 1, everything else 0.
struct CefPopupFeatures {
    int x = 0;
    int xSet = 0;
    int y = 0;
    int ySet = 0;
    int width = 0;
    int widthSet = 0;
    int height = 0;
    int heightSet = 0;
};

class CefDisplayHandler : public virtual CefBaseRefCounted {
public:
    // The default ignores title changes.
    virtual void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString &title)
    {
        (void)browser;
        (void)title;
    }
};

class CefLifeSpanHandler : public virtual CefBaseRefCounted {
public:
    // True cancels the pop-up; false lets the engine open it with the given
    // window information, client and settings.
    virtual bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString &target_url,
                               const CefString &target_frame_name, WindowOpenDisposition target_disposition,
                               bool user_gesture, const CefPopupFeatures &popupFeatures, CefWindowInfo &windowInfo,
                               CefRefPtr<CefClient> &client, CefBrowserSettings &settings,
                               CefRefPtr<CefDictionaryValue> &extra_info, bool *no_javascript_access)
    {
        (void)browser, (void)frame, (void)target_url, (void)target_frame_name, (void)target_disposition;
        (void)user_gesture, (void)popupFeatures, (void)windowInfo, (void)client, (void)settings;
        (void)extra_info, (void)no_javascript_access;
        // Leaving the out parameters untouched opens the pop-up with whatever the engine put in
        // them.
        return false;
    }
    // The browser requested through CreateBrowser arrives here.
    virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) { (void)browser; }
    // False lets the close go on.
    virtual bool DoClose(CefRefPtr<CefBrowser> browser)
    {
        (void)browser;
        return false;
    }
    // Last call for a browser; by the close order, its native window is already gone.
    virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) { (void)browser; }
};

class CefLoadHandler : public virtual CefBaseRefCounted {
public:
    // Lets overrides name the error type as ErrorCode.
    typedef cef_errorcode_t ErrorCode;

    virtual void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                             const CefString &errorText, const CefString &failedUrl)
    {
        (void)browser, (void)frame, (void)errorCode, (void)errorText, (void)failedUrl;
    }
};

class CefClient : public virtual CefBaseRefCounted {
public:
    // Null: this client hears no title changes.
    virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
    virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefProcessId source_process, CefRefPtr<CefProcessMessage> message)
    {
        (void)browser, (void)frame, (void)source_process, (void)message;
        // False reports the message as not handled.
        return false;
    }
};
