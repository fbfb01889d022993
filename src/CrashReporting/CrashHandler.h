#pragma once

#include "CrashContext.h"
#include "MinidumpWriter.h"
#include "SignalSafeText.h"
#include "ThreadFreezer.h"
#include "ThreadState.h"

#include <QByteArray>

#include <array>
#include <atomic>
#include <functional>

class QDateTime;
class QString;

namespace CrashReporting {

// Reports a crash on any thread: the crashing thread's stack as text lines, then whatever the
// crash callback does (the log's queued lines, the minidump), then the end of the process with
// crashExitCode. It takes over the signals of a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL) and
// SIGABRT (abort(), and so qFatal), std::terminate and the new handler. SIGTERM, SIGINT and
// SIGHUP are not crashes: the program's signal watcher keeps them.
//
// The report runs inside a signal handler, where the crashed thread may hold any lock,
// including the heap's: it allocates nothing, takes no lock and uses neither Qt nor stdio.
// Everything it needs is prepared at installation.
class CrashHandler
{
public:
    static constexpr int crashExitCode = 3;
    // How long a report may take before the process ends without finishing it.
    static constexpr unsigned watchdogSeconds = 3;
    // The reason numbers of the handlers, recorded in the log and the dump.
    static constexpr int terminateReason = 1;
    static constexpr int allocationFailureReason = 4;
    static constexpr int abortReason = 7;
    static constexpr int illegalInstructionReason = 9;
    static constexpr int segmentationFaultReason = 11;

    static CrashHandler &getInstance();

    // Dumps of programs started in the same second are numbered from the second on:
    // <name>_<time>-2.dmp and so on, up to this many.
    static constexpr int maxDumpsPerSecond = 99;

    // Once per process; later calls change nothing. The dump goes to
    // <dumpFolder>/<applicationName>_<startTime as yyyyMMdd_HHmmss, local>.dmp; with an empty
    // name or folder there is no dump. Also prepares the calling thread.
    void installCrashHandler(
        const QString &applicationName, const QString &dumpFolder, const QDateTime &startTime);

    // Run on the crashing thread, inside the signal handler: they must be async-signal-safe.
    void setCrashCallback(std::function<void()> callback);
    void setLineCallback(std::function<void(const char *)> callback);

    // For the crash callback: what happened and the crashing thread's stack, line by line, to
    // the line callback.
    void writeStackTrace();
    // For the crash callback: the minidump of the crash, with every thread, which it stops.
    void writeMinidump();

    // Lists the loaded modules again for the dump, once plugins have been loaded: a debugger
    // cannot walk the stack through a module that the dump does not list.
    void updateModules();

    // Gives the calling thread an alternate signal stack, without which a thread that overflows
    // its stack dies without a report. Threads get theirs as they start (AlternateSignalStack);
    // the program's own workers call it too, as their first step.
    static void prepareThread();

    bool isInstalled() const { return installCalls.load() > 0; }

private:
    CrashHandler() = default;

    friend struct CrashEntry;
    // Lets exactly one thread report: it returns on the first crashing thread; a second one
    // waits for the process to end, and a crash inside the report ends it at once.
    void enterReport();
    [[noreturn]] void report();

    std::function<void()> crashCallback;
    std::function<void(const char *)> lineCallback;
    std::atomic<int> installCalls { 0 };
    std::atomic<pid_t> reportingThread { 0 };
    QByteArray dumpPath;
    MinidumpWriter minidumpWriter;
    CrashContext crashContext;
    bool hasCrashContext = false;
    SignalSafeText headline;
    // The other threads' registers at the crash, filled inside the report.
    std::array<ThreadState, ThreadFreezer::maxThreads> otherThreads {};
};

} // namespace CrashReporting
