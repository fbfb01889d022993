#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace CrashReporting {

struct CrashContext;

// Writes a crash as a minidump that debuggers open next to the program's binaries (lldb -c):
// the system, the crashing thread with its registers and stack, the loaded modules with their
// GNU build ids, and the signal. Everything that is known before a crash is laid out by
// prepare(), so that write() only copies bytes: it runs inside a signal handler.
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

    // Async-signal-safe. False when a write failed.
    bool write(int fd, const CrashContext &context) const;

private:
    struct Layout;

    std::mutex prepareMutex;
    // Every layout ever prepared stays alive: a crash may be reading an older one.
    std::vector<std::unique_ptr<Layout>> layouts;
    std::atomic<const Layout *> currentLayout { nullptr };
};

} // namespace CrashReporting
