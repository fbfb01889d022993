#include "CrashedStack.h"

#include "MapsReader.h"

#include <algorithm>

namespace CrashReporting {

namespace {

// Enough of the stack for a debugger to walk from the crash to main() on the GUI thread, and
// a bounded dump when a thread overflowed its stack.
constexpr std::uintptr_t maxStackBytes = std::uintptr_t { 1024 } * 1024;
// Below the stack pointer: the x86-64 red zone, where a leaf function keeps its locals.
constexpr std::uintptr_t redZoneBytes = 128;
// How far above the stack pointer a readable stack may begin: a thread that overflowed has
// its stack pointer in the guard page below its stack.
constexpr std::uintptr_t guardReach = std::uintptr_t { 64 } * 1024;

} // namespace

CrashedStack CrashedStack::around(std::uintptr_t stackPointer, MapsReader &maps)
{
    MapsReader::Mapping mapping;
    while (maps.next(mapping)) {
        if (mapping.start > stackPointer + guardReach) {
            return {};
        }
        if (mapping.readable && mapping.end > stackPointer) {
            CrashedStack stack;
            stack.low = std::max(mapping.start, stackPointer - redZoneBytes);
            stack.high = std::min(mapping.end, stack.low + maxStackBytes);
            return stack;
        }
    }
    return {};
}

} // namespace CrashReporting
