/*
 * Base64 and percent-encoding, both applied to the bytes of the text: URI encoding works on its
 * UTF-8 form.
 */
#include "cef_parser.h"

#include <string_view>

#include <QByteArray>

namespace {

bool needsEscape(unsigned char byte)
{
    static constexpr std::string_view escaped = " ?>=<;+'&%$#\"![\\]^`{|}";
    return byte < 0x20 || byte >= 0x7F || escaped.find(static_cast<char>(byte)) != std::string_view::npos;
}

}  // namespace

CefString CefBase64Encode(const void *data, std::size_t data_size)
{
    // fromRawData does not copy, so data must stay valid for the call; the size is narrowed to
    // int.
    const QByteArray bytes = QByteArray::fromRawData(static_cast<const char *>(data), static_cast<int>(data_size));
    return CefString(bytes.toBase64().toStdString());
}

CefString CefURIEncode(const CefString &text, bool use_plus)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char byte : text.ToString()) {
        // Tested before needsEscape because the space is also in the escaped set.
        if (use_plus && byte == ' ') {
            encoded += '+';
        } else if (needsEscape(byte)) {
            encoded += '%';
            encoded += hexDigits[byte >> 4];
            encoded += hexDigits[byte & 0x0F];
        } else {
            encoded += static_cast<char>(byte);
        }
    }
    return CefString(encoded);
}
