#pragma once

#include <cstddef>

namespace Common {

// The rotation that keeps log files from being read as plain text: printable ASCII other than
// the space moves 47 places round its own range, everything else (spaces, control characters,
// UTF-8 sequences) stays as it is. Applying it twice restores the text. No Qt, so that the log
// reader tool shares it.
constexpr char rot47(char c)
{
    const auto code = static_cast<unsigned char>(c);
    if (code < 33 || code > 126) {
        return c;
    }
    return static_cast<char>(33 + (code + 14) % 94);
}

inline void rot47InPlace(char *text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        text[i] = rot47(text[i]);
    }
}

} // namespace Common
