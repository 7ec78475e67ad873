/*
 * Text held as UTF-16 in one std::u16string, converted from and to UTF-8 at construction and by
 * ToString; comparison is code unit by code unit.
 */
#pragma once

#include <string>

// UTF-16 text as the engine's interfaces pass it; converts to and from UTF-8.
class CefString {
public:
    CefString() = default;
    CefString(const char *utf8);
    CefString(const std::string &utf8);
    CefString(const std::u16string &utf16) : str_(utf16) {}
    // A null pointer gives an empty string.
    CefString(const char16_t *utf16) : str_(utf16 ? utf16 : u"") {}

    std::string ToString() const;
    const std::u16string &ToString16() const { return str_; }
    bool empty() const { return str_.empty(); }
    std::size_t length() const { return str_.size(); }
    const char16_t *c_str() const { return str_.c_str(); }
    void clear() { str_.clear(); }

    bool operator==(const CefString &other) const { return str_ == other.str_; }
    bool operator!=(const CefString &other) const { return str_ != other.str_; }

private:
    std::u16string str_;
};
