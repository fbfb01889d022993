#pragma once

#include <cstddef>

namespace CrashReporting {

// A thread's alternate signal stack, with a guard page below it, released when the thread ends.
// Without one, a thread that overflows its stack dies by SIGSEGV before any report: the kernel
// has nowhere to run the handler.
//
// Every thread of the process gets one, the threads that Qt, the system's libraries or the
// program start alike: this file wraps pthread_create for the process, and the wrapper installs
// the stack before the thread runs its own function.
class AlternateSignalStack
{
public:
    // Room for the unwinder, the log's crash-time writes and the dump writer's records.
    static constexpr std::size_t stackBytes = std::size_t { 256 } * 1024;

    AlternateSignalStack() = default;
    ~AlternateSignalStack();

    AlternateSignalStack(const AlternateSignalStack &) = delete;
    AlternateSignalStack &operator=(const AlternateSignalStack &) = delete;

    // Gives the calling thread its stack unless it has one already (the sanitizers give their
    // threads one of their own).
    static void installForThisThread();

private:
    void install();

    void *mapping = nullptr;
    std::size_t mappingBytes = 0;
};

} // namespace CrashReporting
