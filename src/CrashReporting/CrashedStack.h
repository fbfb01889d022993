#pragma once

#include <cstdint>

namespace CrashReporting {

class MapsReader;

// The part of the crashed thread's stack that a dump holds: the readable mapping that the stack
// pointer is in, from just below the pointer upward, at most a bounded amount.
struct CrashedStack
{
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;

    // Async-signal-safe. Empty when no readable mapping holds the stack.
    static CrashedStack around(std::uintptr_t stackPointer, MapsReader &maps);
};

} // namespace CrashReporting
