/*
 * Grows a caller's byte vector and reports file offsets as fileOffset plus the current size.
 */
#include "LayoutBuilder.h"

#include <QByteArray>
#include <QString>

namespace CrashReporting {

LayoutBuilder::LayoutBuilder(std::vector<char> &bytes, std::size_t fileOffset)
    : bytes(bytes)
    , fileOffset(fileOffset)
{ }

std::uint32_t LayoutBuilder::rva() const
{
    // With fileOffset 64 and 10 bytes written, the offset is 74. The result is cut to 32 bits.
    return static_cast<std::uint32_t>(fileOffset + bytes.size());
}

void LayoutBuilder::appendBytes(const QByteArray &data)
{
    bytes.insert(bytes.end(), data.begin(), data.end());
}

void LayoutBuilder::align(std::size_t alignment)
{
    while (bytes.size() % alignment != 0) {
        bytes.push_back('\0');
    }
}

// "ab" gives a length of 4, two UTF-16 units and a zero unit: 10 bytes in all.
std::uint32_t LayoutBuilder::appendString(const QString &text)
{
    align(4);
    const std::uint32_t stringRva = rva();
    append(static_cast<std::uint32_t>(text.size() * 2));
    for (const QChar c : text) {
        append(static_cast<std::uint16_t>(c.unicode()));
    }
    append(std::uint16_t(0));
    return stringRva;
}

} // namespace CrashReporting
