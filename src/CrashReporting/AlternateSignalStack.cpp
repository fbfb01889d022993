#include "AlternateSignalStack.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace CrashReporting {

namespace {

// The thread's own: its destructor runs as the thread ends and releases the stack.
thread_local AlternateSignalStack threadStack;

using ThreadFunction = void *(*)(void *);
using CreateFunction = int (*)(pthread_t *, const pthread_attr_t *, ThreadFunction, void *);

std::atomic<CreateFunction> nextCreate { nullptr };

// The next pthread_create after this program's: the C library's, or a sanitizer's, which
// must see every thread.
CreateFunction systemCreate()
{
    CreateFunction create = nextCreate.load(std::memory_order_acquire);
    if (create == nullptr) {
        create = reinterpret_cast<CreateFunction>(::dlsym(RTLD_NEXT, "pthread_create"));
        nextCreate.store(create, std::memory_order_release);
    }
    return create;
}

struct ThreadStart
{
    ThreadFunction function = nullptr;
    void *argument = nullptr;
};

void *startWithAlternateStack(void *raw)
{
    const ThreadStart start = *static_cast<ThreadStart *>(raw);
    std::free(raw);
    AlternateSignalStack::installForThisThread();
    return start.function(start.argument);
}

} // namespace

AlternateSignalStack::~AlternateSignalStack()
{
    if (mapping == nullptr) {
        return;
    }
    stack_t disabled = {};
    disabled.ss_flags = SS_DISABLE;
    ::sigaltstack(&disabled, nullptr);
    ::munmap(mapping, mappingBytes);
}

void AlternateSignalStack::installForThisThread()
{
    threadStack.install();
}

void AlternateSignalStack::install()
{
    stack_t current = {};
    if (mapping != nullptr
        || (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0)) {
        return;
    }
    const auto pageBytes = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void *const memory = ::mmap(nullptr, stackBytes + pageBytes, PROT_READ | PROT_WRITE,
        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return;
    }
    ::mprotect(memory, pageBytes, PROT_NONE);
    stack_t stack = {};
    stack.ss_sp = static_cast<char *>(memory) + pageBytes;
    stack.ss_size = stackBytes;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(memory, stackBytes + pageBytes);
        return;
    }
    mapping = memory;
    mappingBytes = stackBytes + pageBytes;
}

} // namespace CrashReporting

// Takes the place of the C library's pthread_create for the whole process: the program's
// definition comes first in the dynamic linker's search, so Qt's threads (the QML loader, the
// XCB reader, D-Bus, the render and pool threads) start here too. The thread's own function
// runs once its alternate stack is in place. (The C library's header names the parameters with
// identifiers reserved to it.)
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes,
    CrashReporting::ThreadFunction function, void *argument)
{
    using namespace CrashReporting;
    const CreateFunction create = systemCreate();
    if (create == nullptr) {
        return EAGAIN;
    }
    // malloc rather than new: a failed allocation is the caller's EAGAIN, not a crash report.
    auto *start = static_cast<ThreadStart *>(std::malloc(sizeof(ThreadStart)));
    if (start == nullptr) {
        return EAGAIN;
    }
    start->function = function;
    start->argument = argument;
    const int result = create(thread, attributes, &startWithAlternateStack, start);
    if (result != 0) {
        std::free(start);
    }
    return result;
}
