#pragma once

#include "cef_app.h"

// Set by the runtime from CefSettings::log_severity: messages below this level
// are not printed (an installed log sink still receives every message).
void cef_set_log_min_severity(cef_log_severity_t severity);
