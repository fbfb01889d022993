#pragma once

#include <cstdint>
#include <sys/types.h>

namespace CrashReporting {

// The mappings of /proc/self/maps, read a byte at a time from a buffer on the stack: it runs
// inside a crash signal handler, where only system calls are safe, so nothing is allocated.
class MapsReader
{
public:
    struct Mapping
    {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        bool readable = false;
    };

    // Another file of the same format, for tests.
    explicit MapsReader(const char *path = "/proc/self/maps");
    ~MapsReader();

    MapsReader(const MapsReader &) = delete;
    MapsReader &operator=(const MapsReader &) = delete;

    // The next mapping's range and whether it is readable. False at the end, or when the file
    // could not be read.
    bool next(Mapping &mapping);

private:
    bool nextChar(char &c);
    bool readHex(std::uintptr_t &value, char &after);

    int fd = -1;
    char buffer[4096] = {};
    ssize_t filled = 0;
    ssize_t position = 0;
};

} // namespace CrashReporting
