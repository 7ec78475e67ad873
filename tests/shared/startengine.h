#pragma once

#include "cef_app.h"

// Starts the engine in this process with the program's own settings: no
// sandbox, the multi-threaded message loop the program asks for (this engine
// still calls back on the GUI thread), no log. A process starts it once.
inline bool startEngine(CefRefPtr<CefApp> application = nullptr)
{
    CefSettings settings;
    settings.no_sandbox = 1;
    settings.multi_threaded_message_loop = 1;
    settings.log_severity = LOGSEVERITY_DISABLE;
    return CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, application, nullptr);
}
