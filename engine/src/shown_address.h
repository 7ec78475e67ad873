#pragma once

#include <QChar>
#include <QString>

namespace engine {

// An address as the engine's own messages show it: a long one is cut, so that
// the message stays readable and small.
inline QString shownAddress(const QString &address)
{
    constexpr int kShownLength = 1000;
    return address.size() > kShownLength ? address.left(kShownLength) + QChar(0x2026) : address;
}

}  // namespace engine
