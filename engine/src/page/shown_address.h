#pragma once

#include <QChar>
#include <QString>

namespace engine {

// A page's text cut to at most length characters, with a mark where it was cut.
inline QString cutText(const QString &text, int length)
{
    return text.size() > length ? text.left(length) + QChar(0x2026) : text;
}

// An address as the engine's own messages show it: a long one is cut, so that
// the message stays readable and small.
inline QString shownAddress(const QString &address)
{
    constexpr int kShownLength = 1000;
    return cutText(address, kShownLength);
}

}  // namespace engine
