#include "CrashHandler.h"

#include "StackWalkerWithCallback.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QtDebug>

#include <csignal>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace CrashReporting {

namespace {

constexpr int crashSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };

// Room for the unwinder, the log's crash-time writes and the dump writer's records.
constexpr std::size_t alternateStackBytes = std::size_t { 256 } * 1024;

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

bool isFault(int signalNumber, const siginfo_t &info)
{
    // A positive code means the kernel raised it for an instruction; kill() and raise() give
    // codes of zero or below.
    return info.si_code > 0
        && (signalNumber == SIGSEGV || signalNumber == SIGBUS || signalNumber == SIGFPE
            || signalNumber == SIGILL);
}

// The thread's alternate signal stack, with a guard page below it, released when the thread
// ends.
class AlternateStack
{
public:
    ~AlternateStack()
    {
        if (mapping == nullptr) {
            return;
        }
        stack_t disabled = {};
        disabled.ss_flags = SS_DISABLE;
        ::sigaltstack(&disabled, nullptr);
        ::munmap(mapping, mappingBytes);
    }

    void install()
    {
        stack_t current = {};
        if (mapping != nullptr
            || (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0)) {
            return;
        }
        const auto pageBytes = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        void *const memory = ::mmap(nullptr, alternateStackBytes + pageBytes,
            PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            return;
        }
        ::mprotect(memory, pageBytes, PROT_NONE);
        stack_t stack = {};
        stack.ss_sp = static_cast<char *>(memory) + pageBytes;
        stack.ss_size = alternateStackBytes;
        if (::sigaltstack(&stack, nullptr) != 0) {
            ::munmap(memory, alternateStackBytes + pageBytes);
            return;
        }
        mapping = memory;
        mappingBytes = alternateStackBytes + pageBytes;
    }

private:
    void *mapping = nullptr;
    std::size_t mappingBytes = 0;
};

thread_local AlternateStack alternateStack;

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
        if (info->si_code <= 0 && info->si_pid != ::getpid()) {
            crash.senderProcess = info->si_pid;
        }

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
        handler.hasCrashContext = true;
        handler.report();
    }

    [[noreturn]] static void onTerminate()
    {
        CrashHandler &handler = CrashHandler::getInstance();
        handler.enterReport();

        SignalSafeText &headline = handler.headline;
        if (const std::type_info *type = abi::__cxa_current_exception_type()) {
            headline.append("Crash: uncaught exception ").append(type->name());
            // Rethrowing the exception being handled reuses it; nothing is allocated.
            try {
                throw;
            } catch (const std::exception &exception) {
                headline.append(": ").append(exception.what());
            } catch (...) { }
        } else {
            headline.append("Crash: std::terminate called without an exception");
        }
        ucontext_t context;
        ::getcontext(&context);
        fillWithoutSignal(
            handler, context, CrashHandler::terminateReason, __builtin_return_address(0));
    }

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

    static void onWatchdog(int) { ::_exit(CrashHandler::crashExitCode); }

private:
    // No signal, so no context from the system: the caller's registers, and the reason
    // number in place of a signal's description. The report then walks from the caller.
    [[noreturn]] static void fillWithoutSignal(
        CrashHandler &handler, const ucontext_t &context, int reason, const void *caller)
    {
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

CrashHandler &CrashHandler::getInstance()
{
    // Never destroyed: a crash in another static destructor at exit still finds it whole.
    static CrashHandler &instance = *new CrashHandler();
    return instance;
}

void CrashHandler::installCrashHandler(
    const QString &applicationName, const QString &dumpFolder, const QDateTime &startTime)
{
    if (installCalls.fetch_add(1) != 0) {
        return;
    }
    if (!applicationName.isEmpty() && !dumpFolder.isEmpty()) {
        QString folder = dumpFolder;
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) {
            folder.chop(1);
        }
        dumpPath = QFile::encodeName(folder + QLatin1Char('/') + applicationName + QLatin1Char('_')
            + startTime.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss"))
            + QStringLiteral(".dmp"));
    }
    StackWalker::prepare();
    minidumpWriter.prepare();
    prepareThread();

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
    const int fd = ::open(dumpPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    minidumpWriter.write(fd, crashContext);
    ::close(fd);
}

void CrashHandler::updateModules()
{
    if (isInstalled()) {
        qDebug() << "A crash dump lists" << minidumpWriter.prepare() << "modules";
    }
}

void CrashHandler::prepareThread()
{
    alternateStack.install();
}

void CrashHandler::enterReport()
{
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
    if (crashCallback) {
        crashCallback();
    }
    ::_exit(crashExitCode);
}

} // namespace CrashReporting
