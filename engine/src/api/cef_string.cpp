#include "cef_string.h"

#include <cstring>

#include <QString>

namespace {

// Invalid UTF-8 becomes U+FFFD; characters outside the BMP become surrogate pairs.
std::u16string utf16FromUtf8(const char *utf8, std::size_t size)
{
    return QString::fromUtf8(utf8, static_cast<int>(size)).toStdU16String();
}

}  // namespace

CefString::CefString(const char *utf8) : str_(utf8 ? utf16FromUtf8(utf8, std::strlen(utf8)) : std::u16string())
{}

CefString::CefString(const std::string &utf8) : str_(utf16FromUtf8(utf8.data(), utf8.size()))
{}

std::string CefString::ToString() const
{
    return QString::fromStdU16String(str_).toStdString();
}
