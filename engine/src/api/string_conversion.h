#pragma once

#include <QString>

#include "cef_string.h"

namespace engine {

// The engine's strings and the toolkit's, both ways, in UTF-16.

inline QString toQString(const CefString &text)
{
    return QString::fromStdU16String(text.ToString16());
}

inline CefString toCefString(const QString &text)
{
    return CefString(text.toStdU16String());
}

}  // namespace engine
