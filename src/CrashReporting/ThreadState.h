#pragma once

#include <cstring>

#include <sys/types.h>
#include <sys/ucontext.h>

namespace CrashReporting {

// A thread's registers as a signal handler found them: what a dump needs to let a debugger walk
// the thread's stack.
struct ThreadState
{
    pid_t threadId = 0;
    gregset_t registers = {};
    struct _libc_fpstate floatingPoint = {};
    bool hasFloatingPoint = false;

    // Async-signal-safe.
    void copyFrom(const ucontext_t &context)
    {
        std::memcpy(registers, context.uc_mcontext.gregs, sizeof(registers));
        hasFloatingPoint = context.uc_mcontext.fpregs != nullptr;
        if (hasFloatingPoint) {
            std::memcpy(&floatingPoint, context.uc_mcontext.fpregs, sizeof(floatingPoint));
        }
    }
};

} // namespace CrashReporting
