#pragma once

// The longest address the engine loads, in bytes: an error page for a longer
// address has to stay under it.
constexpr int kLongestAddressBytes = 2 * 1024 * 1024;
