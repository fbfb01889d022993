#pragma once

#include <cstddef>

namespace Common {

// Control characters that a terminal acts on rather than shows: the C0 controls and DEL as
// bytes, and the C1 controls (U+0080 to U+009F, CSI among them) as UTF-8. A log line may carry
// text that came from outside, a server's reason phrase for one, whose escape sequences would set
// a reader's terminal title or clear the screen. Each is written as text instead: "\x1b" for a
// byte, "\u009b" for a C1 character. The tab stays. No Qt, so
// that the log reader tool shares it.
//
// Hands the escaped text to append(const char *, std::size_t) in pieces.
template<typename Append>
void escapeControlCharacters(const char *data, std::size_t size, const Append &append)
{
    static const char hex[] = "0123456789abcdef";
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        const bool c0 = (byte < 0x20 && byte != '\t') || byte == 0x7f;
        const auto next = i + 1 < size ? static_cast<unsigned char>(data[i + 1]) : 0u;
        const bool c1 = byte == 0xc2 && next >= 0x80 && next <= 0x9f;
        if (!c0 && !c1) {
            continue;
        }
        append(data + plainFrom, i - plainFrom);
        const unsigned code = c0 ? byte : next;
        if (c0) {
            const char escaped[] = { '\\', 'x', hex[code >> 4], hex[code & 0xf] };
            append(escaped, sizeof escaped);
        } else {
            const char escaped[] = { '\\', 'u', '0', '0', hex[code >> 4], hex[code & 0xf] };
            append(escaped, sizeof escaped);
            ++i;
        }
        plainFrom = i + 1;
    }
    append(data + plainFrom, size - plainFrom);
}

} // namespace Common
