#pragma once

#include <cstddef>

namespace CrashReporting {

struct ThreadState;

// Stops the other threads of a crashing process where they are, so that a dump shows each with
// its registers and a stack that no longer changes: a signal to each thread, whose handler
// stores the thread's registers and then waits for the process to end.
class ThreadFreezer
{
public:
    // More threads than this are left out of a dump.
    static constexpr std::size_t maxThreads = 256;
    // A thread that blocks the signal never answers; the crash report waits this long for all.
    static constexpr long answerTimeoutMs = 500;

    // Installs the handler; before a crash, once.
    static void install();

    // Async-signal-safe, once per process: stops every thread but the caller and copies the
    // registers of those that answered in time into threads. Returns how many it copied.
    static std::size_t freezeOthers(ThreadState *threads, std::size_t capacity);
};

} // namespace CrashReporting
