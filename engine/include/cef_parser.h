#pragma once

#include <cstddef>

#include "cef_string.h"

// Standard Base64 alphabet with '=' padding and no line breaks.
CefString CefBase64Encode(const void *data, std::size_t data_size);

// Percent-escapes (upper-case hex) control and non-ASCII bytes, the space and
// ?>=<;+'&%$#"![\]^`{|}. With use_plus a space becomes '+' instead.
CefString CefURIEncode(const CefString &text, bool use_plus);
