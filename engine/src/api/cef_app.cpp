/*
 * Maps application start-up and shutdown onto the engine runtime; start-up fails if the runtime
 * cannot start.
 */
#include "cef_app.h"

#include "cef_task.h"
#include "runtime/runtime.h"
#include "runtime/unavailable_notice.h"

void CefEnableHighDPISupport()
{}

bool CefInitialize(const CefMainArgs &, const CefSettings &settings, CefRefPtr<CefApp> application, void *)
{
    if (!engine::Runtime::start(settings))
        return false;
    if (application) {
        // Posted rather than called, so OnContextInitialized runs from the event loop after
        // CefInitialize has returned true.
        if (CefRefPtr<CefBrowserProcessHandler> handler = application->GetBrowserProcessHandler())
            CefPostTask(TID_UI, CefCreateClosureTask([handler] { handler->OnContextInitialized(); }));
    }
    return true;
}

void CefShutdown()
{
    engine::Runtime::shutdown();
    engine::UnavailableNotice::closeAll();
}

void CefQuitMessageLoop()
{}
