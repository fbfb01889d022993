/*
 * Parses lines such as "7ffd1000-7ffd2000 rw-p …" through a 4096-byte buffer, keeping only the
 * range and whether the first permission is r. If open fails, fd stays -1 and every read reports
 * the end.
 */
#include "MapsReader.h"

#include <fcntl.h>
#include <unistd.h>

namespace CrashReporting {

MapsReader::MapsReader(const char *path)
    : fd(::open(path, O_RDONLY | O_CLOEXEC))
{ }

MapsReader::~MapsReader()
{
    if (fd >= 0) {
        ::close(fd);
    }
}

bool MapsReader::next(Mapping &mapping)
{
    // For the line above: start 0x7ffd1000, end 0x7ffd2000, readable true. The rest of the line is
    // skipped up to its newline.
    char c = 0;
    if (!readHex(mapping.start, c) || c != '-' || !readHex(mapping.end, c) || c != ' '
        || !nextChar(c)) {
        return false;
    }
    mapping.readable = c == 'r';
    while (c != '\n') {
        if (!nextChar(c)) {
            return false;
        }
    }
    return true;
}

bool MapsReader::nextChar(char &c)
{
    if (position == filled) {
        // Refills only when the buffer is used up. A read error counts as the end of the file.
        filled = fd >= 0 ? ::read(fd, buffer, sizeof(buffer)) : -1;
        position = 0;
        if (filled <= 0) {
            filled = 0;
            return false;
        }
    }
    c = buffer[position++];
    return true;
}

// Accepts only lowercase hex digits. The first other character goes to after and returns true; the
// end of the file returns false.
bool MapsReader::readHex(std::uintptr_t &value, char &after)
{
    value = 0;
    while (nextChar(after)) {
        if (after >= '0' && after <= '9') {
            value = value * 16 + static_cast<std::uintptr_t>(after - '0');
        } else if (after >= 'a' && after <= 'f') {
            value = value * 16 + static_cast<std::uintptr_t>(after - 'a' + 10);
        } else {
            return true;
        }
    }
    return false;
}

} // namespace CrashReporting
