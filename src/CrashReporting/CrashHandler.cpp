/*
 * Installs one reporter for crash signals, std::terminate and failed allocation, and runs it on
 * the first thread that crashes. Each entry point in CrashEntry first calls enterReport to claim
 * the report and start the watchdog. It then fills crashContext and the headline, sets
 * hasCrashContext, and calls report, which runs the crash callback and ends the process.
 * writeStackTrace and writeMinidump are meant for that callback and do nothing until
 * hasCrashContext is set. installCrashHandler prepares the stack walker, minidump writer, thread
 * freezer and the calling thread's stack before it sets any handler, so the crash path only uses
 * what already exists.
 */
#include "CrashHandler.h"

#include "AlternateSignalStack.h"
#include "StackWalkerWithCallback.h"
#include "ThreadFreezer.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QtDebug>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <fcntl.h>
#include <new>
#include <ucontext.h>
#include <unistd.h>

namespace CrashReporting {

namespace {

// The signals that installCrashHandler routes to onSignal. A signal added here needs a name in
// signalName, and in reasonFor if it should carry a reason number.
constexpr int crashSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };

// Returns only string literals, so the headline can use it inside the handler. Any other signal
// falls back to the generic word.
const char *signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// SIGBUS and SIGFPE have no reason number. The -1 makes onSignal leave the reason out of the
// headline.
int reasonFor(int signalNumber)
{
    switch (signalNumber) {
    case SIGABRT:
        return CrashHandler::abortReason;
    case SIGILL:
        return CrashHandler::illegalInstructionReason;
    case SIGSEGV:
        return CrashHandler::segmentationFaultReason;
    default:
        return -1;
    }
}

// Decides which address the report names. For a null dereference, SIGSEGV arrives with si_code
// SEGV_MAPERR (1) and si_addr 0, so the address is 0. SIGABRT never counts here, so abort()
// reports the instruction pointer.
bool isFault(int signalNumber, const siginfo_t &info)
{
    // A positive code means the kernel raised it for an instruction; kill() and raise() give
    // codes of zero or below.
    return info.si_code > 0
        && (signalNumber == SIGSEGV || signalNumber == SIGBUS || signalNumber == SIGFPE
            || signalNumber == SIGILL);
}

// Copies exactly sizeof(crash.registers) bytes of the general registers. When the context has no
// floating-point state, hasFloatingPoint is false and floatingPoint is not touched.
void copyRegisters(CrashContext &crash, const ucontext_t &context)
{
    std::memcpy(crash.registers, context.uc_mcontext.gregs, sizeof(crash.registers));
    crash.hasFloatingPoint = context.uc_mcontext.fpregs != nullptr;
    if (crash.hasFloatingPoint) {
        std::memcpy(&crash.floatingPoint, context.uc_mcontext.fpregs, sizeof(crash.floatingPoint));
    }
}

} // namespace

// The handlers that the system and the C++ runtime call.
struct CrashEntry
{
    // enterReport comes first: it lets only one thread write into crashContext and headline, and a
    // second crashing thread stops there. firstFrameIsInstruction tells the walker that the first
    // frame is the faulting instruction itself, not a return address.
    static void onSignal(int signalNumber, siginfo_t *info, void *context)
    {
        CrashHandler &handler = CrashHandler::getInstance();
        handler.enterReport();

        CrashContext &crash = handler.crashContext;
        crash.signalNumber = signalNumber;
        crash.signalCode = info->si_code;
        crash.threadId = ::gettid();
        crash.reason = reasonFor(signalNumber);
        const auto &userContext = *static_cast<const ucontext_t *>(context);
        copyRegisters(crash, userContext);
        const auto instruction = static_cast<std::uintptr_t>(crash.registers[REG_RIP]);
        crash.firstFrame = reinterpret_cast<const void *>(instruction);
        crash.firstFrameIsInstruction = true;
        crash.address = isFault(signalNumber, *info)
            ? reinterpret_cast<std::uintptr_t>(info->si_addr)
            : instruction;
        // Records a sender only for signals sent with kill, raise or similar (si_code of zero or
        // below) from another process. A program that aborts itself has si_pid equal to getpid, so
        // no sender is recorded.
        if (info->si_code <= 0 && info->si_pid != ::getpid()) {
            crash.senderProcess = info->si_pid;
        }

        // For a null dereference on thread 1234 the line is: "Crash: signal 11 (SIGSEGV), code 1,
        // address ", the address in hex, ", reason 11, thread 1234", then a newline.
        SignalSafeText &headline = handler.headline;
        headline.append("Crash: signal ")
            .appendDecimal(signalNumber)
            .append(" (")
            .append(signalName(signalNumber))
            .append("), code ")
            .appendDecimal(crash.signalCode)
            .append(", address ")
            .appendHex(crash.address);
        if (crash.reason >= 0) {
            headline.append(", reason ").appendDecimal(crash.reason);
        }
        if (crash.senderProcess != 0) {
            headline.append(", sent by process ").appendDecimal(crash.senderProcess);
        }
        headline.append(", thread ").appendDecimal(crash.threadId).appendChar('\n');
        // Set only once the context and headline are complete, because writeStackTrace and
        // writeMinidump check it before using either.
        handler.hasCrashContext = true;
        handler.report();
    }

    [[noreturn]] static void onTerminate()
    {
        CrashHandler &handler = CrashHandler::getInstance();
        handler.enterReport();

        SignalSafeText &headline = handler.headline;
        // The type name is the runtime's mangled name and is not demangled. A std::runtime_error
        // shows as St13runtime_error.
        if (const std::type_info *type = abi::__cxa_current_exception_type()) {
            headline.append("Crash: uncaught exception ").append(type->name());
            // Rethrowing the exception being handled reuses it; nothing is allocated.
            try {
                // Only a std::exception adds its what() text. Any other thrown type is caught by
                // the empty handler and leaves just the type name.
                throw;
            } catch (const std::exception &exception) {
                headline.append(": ").append(exception.what());
            } catch (...) { }
        } else {
            headline.append("Crash: std::terminate called without an exception");
        }
        // getcontext captures this function's own registers for the dump. The walk then starts at
        // the return address, in the runtime code that called the terminate handler.
        ucontext_t context;
        ::getcontext(&context);
        fillWithoutSignal(
            handler, context, CrashHandler::terminateReason, __builtin_return_address(0));
    }

    // Runs where operator new would otherwise retry. fillWithoutSignal ends in report, so this
    // handler never returns and the failed allocation is never retried.
    static void onAllocationFailure()
    {
        CrashHandler &handler = CrashHandler::getInstance();
        handler.enterReport();
        handler.headline.append("Crash: memory allocation failed");
        ucontext_t context;
        ::getcontext(&context);
        fillWithoutSignal(
            handler, context, CrashHandler::allocationFailureReason, __builtin_return_address(0));
    }

    // Ends the process at once, without the crash callback, on whichever thread takes the alarm.
    static void onWatchdog(int) { ::_exit(CrashHandler::crashExitCode); }

private:
    // No signal, so no context from the system: the caller's registers, and the reason
    // number in place of a signal's description. The report then walks from the caller.
    [[noreturn]] static void fillWithoutSignal(
        CrashHandler &handler, const ucontext_t &context, int reason, const void *caller)
    {
        // The signal number is SIGABRT so the dump treats the crash as an abort. An uncaught
        // std::runtime_error on thread 1234 ends its headline with ", reason 1, thread 1234".
        CrashContext &crash = handler.crashContext;
        crash.signalNumber = SIGABRT;
        crash.threadId = ::gettid();
        crash.reason = reason;
        copyRegisters(crash, context);
        crash.firstFrame = caller;
        crash.address = reinterpret_cast<std::uintptr_t>(caller);
        handler.headline.append(", reason ")
            .appendDecimal(reason)
            .append(", thread ")
            .appendDecimal(crash.threadId)
            .appendChar('\n');
        handler.hasCrashContext = true;
        handler.report();
    }
};

// The first call allocates. installCrashHandler is a member of the instance, so the instance
// already exists before any handler can call this.
CrashHandler &CrashHandler::getInstance()
{
    // Never destroyed: a crash in another static destructor at exit still finds it whole.
    static CrashHandler &instance = *new CrashHandler();
    return instance;
}

void CrashHandler::installCrashHandler(
    const QString &applicationName, const QString &dumpFolder, const QDateTime &startTime)
{
    // Only the first call goes on, even when calls race. isInstalled is true from the moment that
    // first call begins.
    if (installCalls.fetch_add(1) != 0) {
        return;
    }
    // An empty name or folder leaves dumpPath empty, and writeMinidump then writes nothing.
    if (!applicationName.isEmpty() && !dumpFolder.isEmpty()) {
        QString folder = dumpFolder;
        // "/var/crashes//" becomes "/var/crashes". A lone "/" is kept.
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) {
            folder.chop(1);
        }
        // Encoded to local 8-bit bytes now, because the handler cannot call Qt. ".dmp" and any
        // number are added by writeMinidump.
        dumpPath = QFile::encodeName(folder + QLatin1Char('/') + applicationName + QLatin1Char('_')
            + startTime.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    }
    // Every preparation happens before the first handler is set. prepareThread gives the
    // installing thread its alternate stack.
    StackWalker::prepare();
    minidumpWriter.prepare();
    ThreadFreezer::install();
    prepareThread();

    // An empty sa_mask blocks no other signals while the handler runs.
    struct sigaction action = {};
    action.sa_sigaction = &CrashEntry::onSignal;
    sigemptyset(&action.sa_mask);
    // SA_NODEFER: a crash inside the report must reach the handler again, which ends the
    // process, rather than meet a blocked signal, which the kernel answers with the default
    // action.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    for (const int signalNumber : crashSignals) {
        ::sigaction(signalNumber, &action, nullptr);
    }
    // Both calls replace whatever terminate and new handlers were set before.
    std::set_terminate(&CrashEntry::onTerminate);
    std::set_new_handler(&CrashEntry::onAllocationFailure);
}

void CrashHandler::setCrashCallback(std::function<void()> callback)
{
    crashCallback = std::move(callback);
}

void CrashHandler::setLineCallback(std::function<void(const char *)> callback)
{
    lineCallback = std::move(callback);
}

void CrashHandler::writeStackTrace()
{
    // Needs both a line callback and a filled context. The headline goes out first, then the
    // walker's lines from firstFrame.
    if (!lineCallback || !hasCrashContext) {
        return;
    }
    lineCallback(headline.text());
    Debug::StackWalkerWithCallback walker(lineCallback);
    walker.showCallstack(crashContext.firstFrame, crashContext.firstFrameIsInstruction);
}

void CrashHandler::writeMinidump()
{
    if (!hasCrashContext || dumpPath.isEmpty()) {
        return;
    }
    // Programs started in the same second share the name's time: a later crash takes the next
    // free number rather than replace an earlier dump.
    int fd = -1;
    // O_EXCL makes open fail with EEXIST when a name is taken. If <name>.dmp exists, <name>-2.dmp
    // is tried next, and so on. Once all 99 names are taken, no dump is written.
    for (int number = 1; fd < 0 && number <= maxDumpsPerSecond; ++number) {
        SignalSafeText path;
        path.append(dumpPath.constData());
        if (number > 1) {
            path.appendChar('-').appendDecimal(number);
        }
        path.append(".dmp");
        do {
            fd = ::open(path.text(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        // Any error other than EEXIST, such as a missing folder, ends the attempt without a dump.
        if (fd < 0 && errno != EEXIST) {
            return;
        }
    }
    if (fd < 0) {
        return;
    }
    // The freezer fills at most otherThreads.size() states. The writer is given only the count it
    // returns.
    const std::size_t others
        = ThreadFreezer::freezeOthers(otherThreads.data(), otherThreads.size());
    minidumpWriter.write(fd, crashContext, otherThreads.data(), others);
    ::close(fd);
}

void CrashHandler::updateModules()
{
    // Calls prepare again to list the modules anew. This runs outside a crash, which is why it may
    // log.
    if (isInstalled()) {
        qDebug() << "A crash dump lists" << minidumpWriter.prepare() << "modules";
    }
}

void CrashHandler::prepareThread()
{
    AlternateSignalStack::installForThisThread();
}

void CrashHandler::enterReport()
{
    // Claims the report by swapping 0 for this thread's id. Thread 100 crashes and stores 100.
    // Thread 200 then crashes, sees 100 and pauses until the process ends. If thread 100 crashes
    // again inside its report, it sees its own id and exits at once.
    const pid_t self = ::gettid();
    pid_t reporter = 0;
    if (!reportingThread.compare_exchange_strong(reporter, self)) {
        if (reporter == self) {
            ::_exit(crashExitCode);
        }
        // The first crashing thread reports and ends the process; its watchdog ends it too if
        // the report hangs, whichever thread takes the alarm.
        for (;;) {
            ::pause();
        }
    }

    // The alarm is unblocked on this thread so it can be taken here even if the thread had it
    // blocked. alarm is process-wide: after watchdogSeconds, onWatchdog ends the process.
    struct sigaction watchdog = {};
    watchdog.sa_handler = &CrashEntry::onWatchdog;
    sigemptyset(&watchdog.sa_mask);
    ::sigaction(SIGALRM, &watchdog, nullptr);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    ::pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    ::alarm(watchdogSeconds);
}

void CrashHandler::report()
{
    // _exit skips atexit handlers and static destructors, which could run into the crashed state.
    if (crashCallback) {
        crashCallback();
    }
    ::_exit(crashExitCode);
}

} // namespace CrashReporting
