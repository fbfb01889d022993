#pragma once

#include <cstdint>
#include <sys/types.h>
#include <sys/ucontext.h>

namespace CrashReporting {

// What the crash handler records about a crash before it reports it: kept in static storage,
// since it is filled inside a signal handler.
struct CrashContext
{
    // The signal, as Linux numbers it; an uncaught exception and a failed allocation, which
    // raise none, are recorded as SIGABRT, the way they end by default.
    int signalNumber = 0;
    // si_code: how the signal came about (a fault, or kill() from another process).
    int signalCode = 0;
    pid_t senderProcess = 0;
    // The address that faulted, or the instruction that was running when there was no fault.
    std::uintptr_t address = 0;
    // The reason number of the handler that caught it, -1 where it has none.
    int reason = -1;
    pid_t threadId = 0;
    // Where the crashed code was: registers and the x87/SSE state in FXSAVE layout.
    gregset_t registers = {};
    struct _libc_fpstate floatingPoint = {};
    bool hasFloatingPoint = false;
    // The first frame that belongs to the crashed code rather than to the crash handling.
    const void *firstFrame = nullptr;
    // Whether firstFrame is the crashed instruction itself rather than a return address.
    bool firstFrameIsInstruction = false;
};

} // namespace CrashReporting
