#pragma once

#include "cef_base.h"
#include "cef_string.h"
#include "platform.h"

// Severities for CefSettings::log_severity.
enum cef_log_severity_t {
    LOGSEVERITY_DEFAULT = 0,
    LOGSEVERITY_VERBOSE = 1,
    LOGSEVERITY_DEBUG = LOGSEVERITY_VERBOSE,
    LOGSEVERITY_INFO = 2,
    LOGSEVERITY_WARNING = 3,
    LOGSEVERITY_ERROR = 4,
    LOGSEVERITY_FATAL = 5,
    LOGSEVERITY_DISABLE = 99,
};

class CefMainArgs {
public:
    CefMainArgs() = default;
    explicit CefMainArgs(HINSTANCE instance) : instance(instance) {}
    HINSTANCE instance = nullptr;
};

// Runtime settings; every field is zero or empty unless set.
struct CefSettings {
    int no_sandbox = 0;
    CefString browser_subprocess_path;
    int multi_threaded_message_loop = 0;
    int external_message_pump = 0;
    int windowless_rendering_enabled = 0;
    int command_line_args_disabled = 0;
    CefString cache_path;
    CefString root_cache_path;
    CefString user_data_path;
    int persist_session_cookies = 0;
    CefString locale;
    CefString log_file;
    cef_log_severity_t log_severity = LOGSEVERITY_DEFAULT;
    int remote_debugging_port = 0;
    std::uint32_t background_color = 0;
    int chrome_runtime = 0;
};

// Receives browser-process events.
class CefBrowserProcessHandler : public virtual CefBaseRefCounted {
public:
    // Called once on the UI thread after the runtime has started.
    virtual void OnContextInitialized() {}
};

// The application object handed to CefInitialize.
class CefApp : public virtual CefBaseRefCounted {
public:
    virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
};

// Nothing to do on X11: the toolkit already scales for the screen.
void CefEnableHighDPISupport();

// Starts the browser engine. Must run on the toolkit's GUI thread after the
// application object exists. False when the engine cannot start (its helper
// program, its resources or its QML module missing or broken) or is already
// started. With app, its browser-process handler hears OnContextInitialized
// once the event loop runs.
bool CefInitialize(const CefMainArgs &args, const CefSettings &settings, CefRefPtr<CefApp> application,
                   void *windows_sandbox_info);

// Closes every open browser (each gets OnBeforeClose), then stops the engine.
void CefShutdown();

// There is no message loop of the engine's own to end; this does nothing.
void CefQuitMessageLoop();
