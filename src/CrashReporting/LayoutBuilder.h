#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class QByteArray;
class QString;

namespace CrashReporting {

// Appends minidump records and strings to the bytes that will lie at fileOffset in a dump, and
// tells each one's offset in the file. Used before a crash: it allocates.
class LayoutBuilder
{
public:
    // fileOffset is a multiple of 16, so that an alignment in bytes is one in the file too.
    LayoutBuilder(std::vector<char> &bytes, std::size_t fileOffset);

    std::uint32_t rva() const;

    template<typename T>
    std::size_t append(const T &record)
    {
        const std::size_t at = bytes.size();
        const auto *data = reinterpret_cast<const char *>(&record);
        bytes.insert(bytes.end(), data, data + sizeof(T));
        return at;
    }

    void appendBytes(const QByteArray &data);

    // The records are packed: any offset is aligned for them.
    template<typename T>
    T *at(std::size_t offset)
    {
        return reinterpret_cast<T *>(bytes.data() + offset);
    }

    void align(std::size_t alignment);

    // A MINIDUMP_STRING: a length-prefixed UTF-16 string with a terminating zero that the
    // length does not count. Returns its offset in the file.
    std::uint32_t appendString(const QString &text);

private:
    std::vector<char> &bytes;
    std::size_t fileOffset = 0;
};

} // namespace CrashReporting
