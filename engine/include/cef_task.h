#pragma once

#include <functional>

#include "cef_base.h"

enum CefThreadId {
    TID_UI,
    TID_FILE_BACKGROUND,
    TID_IO,
};

// A unit of work posted to a thread. It is released once it has run.
class CefTask : public virtual CefBaseRefCounted {
public:
    virtual void Execute() = 0;
};

// TID_UI is the toolkit's GUI thread; no other thread is served.
bool CefCurrentlyOn(CefThreadId thread);
// Runs task later, in order, on the given thread. False when it cannot be queued.
bool CefPostTask(CefThreadId thread, CefRefPtr<CefTask> task);
// A task running closure; whatever the closure captures lives until it has run.
CefRefPtr<CefTask> CefCreateClosureTask(std::function<void()> closure);
