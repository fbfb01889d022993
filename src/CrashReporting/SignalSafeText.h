#pragma once

#include <cstddef>
#include <cstdint>

namespace CrashReporting {

// A line built in a fixed buffer, for code that runs inside a crash signal handler, where
// neither the heap nor stdio may be touched. Text that does not fit is cut off.
class SignalSafeText
{
public:
    static constexpr std::size_t capacity = 1024;

    SignalSafeText &append(const char *text)
    {
        for (; text != nullptr && *text != '\0'; ++text) {
            appendChar(*text);
        }
        return *this;
    }

    SignalSafeText &appendChar(char c)
    {
        if (length + 1 < capacity) {
            buffer[length++] = c;
            buffer[length] = '\0';
        }
        return *this;
    }

    SignalSafeText &appendHex(std::uintptr_t value)
    {
        char digits[2 * sizeof(value)];
        std::size_t count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value != 0);
        append("0x");
        while (count > 0) {
            appendChar(digits[--count]);
        }
        return *this;
    }

    SignalSafeText &appendDecimal(long long value)
    {
        char digits[24];
        std::size_t count = 0;
        unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) {
            appendChar('-');
        }
        while (count > 0) {
            appendChar(digits[--count]);
        }
        return *this;
    }

    const char *text() const { return buffer; }
    std::size_t size() const { return length; }

private:
    char buffer[capacity] = {};
    std::size_t length = 0;
};

} // namespace CrashReporting
