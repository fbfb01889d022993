#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace CrashReporting {

struct CrashContext;
struct ThreadState;

// Writes a crash as a minidump that debuggers open next to the program's binaries (lldb -c):
// the system, every thread with its registers and stack (the crashing thread first), the loaded
// modules with their GNU build ids, and the signal. The command line and the environment at the
// top of the main thread's stack are left out. Everything that is known before a crash is laid out
// by prepare(), so that write() only copies bytes: it runs inside a signal handler.
class MinidumpWriter
{
public:
    MinidumpWriter();
    ~MinidumpWriter();

    MinidumpWriter(const MinidumpWriter &) = delete;
    MinidumpWriter &operator=(const MinidumpWriter &) = delete;

    // Reads the system's description and the modules loaded now. Called again after more
    // modules have been loaded (plugins), it replaces the list; a dump written meanwhile uses the
    // list it started with.
    // Returns the number of modules listed.
    std::size_t prepare();

    // More threads are left out.
    static constexpr std::size_t maxThreads = 256;

    // Async-signal-safe. The crashed thread, then the others, whose stacks must not change
    // meanwhile. False when a write failed.
    bool write(int fd, const CrashContext &context, const ThreadState *others,
        std::size_t otherCount) const;

private:
    struct Layout;

    std::mutex prepareMutex;
    // Every layout ever prepared stays alive: a crash may be reading an older one.
    std::vector<std::unique_ptr<Layout>> layouts;
    std::atomic<const Layout *> currentLayout { nullptr };
};

} // namespace CrashReporting
