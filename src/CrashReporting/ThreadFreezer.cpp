#include "ThreadFreezer.h"

#include "ThreadState.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace CrashReporting {

namespace {

// A real-time signal that neither Qt nor the C library uses.
int freezeSignal()
{
    return SIGRTMAX - 3;
}

struct Slot
{
    ThreadState state;
    std::atomic<bool> stored { false };
};

// Filled by the frozen threads: static storage, since the handler may allocate nothing.
Slot slots[ThreadFreezer::maxThreads];
std::atomic<std::size_t> claimedSlots { 0 };
std::atomic<bool> freezing { false };

void onFreeze(int, siginfo_t *, void *context)
{
    if (!freezing.load()) {
        return;
    }
    const std::size_t index = claimedSlots.fetch_add(1);
    if (index < ThreadFreezer::maxThreads) {
        slots[index].state.threadId = static_cast<pid_t>(::syscall(SYS_gettid));
        slots[index].state.copyFrom(*static_cast<const ucontext_t *>(context));
        slots[index].stored.store(true, std::memory_order_release);
    }
    // The thread's stack must stay as it was stored until the dump is written; the process
    // ends meanwhile.
    for (;;) {
        ::pause();
    }
}

long long nowMs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The ids in /proc/self/task, read with the raw system calls. Calls signal(id) for each but the
// caller's; returns how many it signalled.
template<typename F>
std::size_t forEachOtherThread(F &&signal)
{
    const int fd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    const auto self = static_cast<pid_t>(::syscall(SYS_gettid));
    std::size_t count = 0;
    // Static rather than on the alternate signal stack, which the sanitizers keep small.
    alignas(8) static char buffer[4096];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        for (long at = 0; at < got;) {
            // struct linux_dirent64: inode, offset, record length, type, name.
            std::uint16_t recordBytes = 0;
            std::memcpy(&recordBytes, buffer + at + 16, sizeof recordBytes);
            const char *name = buffer + at + 19;
            pid_t id = 0;
            for (; *name >= '0' && *name <= '9'; ++name) {
                id = id * 10 + (*name - '0');
            }
            if (id > 0 && id != self && signal(id)) {
                ++count;
            }
            at += recordBytes;
        }
    }
    ::close(fd);
    return count;
}

} // namespace

void ThreadFreezer::install()
{
    struct sigaction action = {};
    action.sa_sigaction = &onFreeze;
    sigemptyset(&action.sa_mask);
    // On the alternate stack, so that the thread's own stack stays exactly as it was.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    ::sigaction(freezeSignal(), &action, nullptr);
}

std::size_t ThreadFreezer::freezeOthers(ThreadState *threads, std::size_t capacity)
{
    if (freezing.exchange(true)) {
        return 0;
    }
    const pid_t process = ::getpid();
    const std::size_t signalled = forEachOtherThread([process](pid_t thread) {
        return ::syscall(SYS_tgkill, process, thread, freezeSignal()) == 0;
    });

    // The monotonic clock straight from the system: nothing else may run in a signal handler.
    const long long deadline = nowMs() + answerTimeoutMs;
    const auto storedCount = [] {
        std::size_t count = 0;
        const std::size_t claimed = std::min(claimedSlots.load(), maxThreads);
        for (std::size_t i = 0; i < claimed; ++i) {
            count += slots[i].stored.load(std::memory_order_acquire) ? 1 : 0;
        }
        return count;
    };
    while (storedCount() < std::min(signalled, maxThreads) && nowMs() < deadline) {
        const timespec pause = { 0, 1000000 };
        ::nanosleep(&pause, nullptr);
    }

    std::size_t copied = 0;
    const std::size_t claimed = std::min(claimedSlots.load(), maxThreads);
    for (std::size_t i = 0; i < claimed && copied < capacity; ++i) {
        if (slots[i].stored.load(std::memory_order_acquire)) {
            threads[copied++] = slots[i].state;
        }
    }
    return copied;
}

} // namespace CrashReporting
