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
    explicit CefMainArgs(HINSTANCE hInstance) : instance(hInstance) {}
    HINSTANCE instance = nullptr;
};

// Runtime settings; every field is zero or empty unless set. The fields marked
// "not used by this engine" are accepted so that callers written for the full
// API compile, and are ignored.
struct CefSettings {
    // Non-zero: the engine's sandbox is off (the engine's own helper processes).
    int no_sandbox = 0;
    // Not used by this engine: it always starts its own helper process.
    CefString browser_subprocess_path;
    // Accepted; every callback already arrives on the toolkit's GUI thread, so no
    // thread of the engine's own is started.
    int multi_threaded_message_loop = 0;
    // Not used by this engine: the toolkit's event loop drives it.
    int external_message_pump = 0;
    // Not used by this engine: browsers are always windowed.
    int windowless_rendering_enabled = 0;
    // Non-zero: switches among the program's arguments do not reach the engine.
    int command_line_args_disabled = 0;
    // Empty (with root_cache_path): an in-memory profile, nothing written to disk.
    // Otherwise the profile's storage and cache directory.
    CefString cache_path;
    // Used when cache_path is empty, as cache_path.
    CefString root_cache_path;
    // Not used by this engine.
    CefString user_data_path;
    // Not used by this engine.
    int persist_session_cookies = 0;
    // Not used by this engine: pages get the system's locale.
    CefString locale;
    // Not used by this engine: the log goes to standard error or nowhere.
    CefString log_file;
    // The least severity the layer logs; LOGSEVERITY_DISABLE also silences the engine.
    cef_log_severity_t log_severity = LOGSEVERITY_DEFAULT;
    // Not used by this engine: pass --remote-debugging-port=N after the page address.
    int remote_debugging_port = 0;
    // Not used by this engine.
    std::uint32_t background_color = 0;
    // Not used by this engine.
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
