#pragma once

// Walks the calling thread's stack and writes one text line per frame, in the form that
// glibc's backtrace_symbols_fd gives: "module(symbol+0xoffset) [0xaddress]", or
// "module(+0xoffset) [0xaddress]" where the module exports no symbol there. It runs inside a
// crash signal handler, so it allocates nothing and formats into fixed buffers.
class StackWalker
{
public:
    static constexpr int maxFrames = 128;

    StackWalker() = default;
    virtual ~StackWalker() = default;

    StackWalker(const StackWalker &) = delete;
    StackWalker &operator=(const StackWalker &) = delete;

    // backtrace() loads the unwinder on its first call, which allocates: called once at
    // installation, so the walk at crash time does not.
    static void prepare();

    // Lists the frames from the one at startAddress outward, dropping those of the crash
    // handling above it; when no frame has that address (a jump to nowhere), lists them all.
    // startIsInstruction tells that startAddress is where the crashed code was, not where a
    // call returns to.
    void showCallstack(const void *startAddress, bool startIsInstruction);

protected:
    // One finished line, ending in a newline. By default to standard error.
    virtual void onOutput(const char *line);
};
