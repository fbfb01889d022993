/*
 * Walks the calling thread's stack with backtrace(), looks each address up with dladdr() for its
 * module and nearest symbol, and formats one line per frame into a fixed buffer that onOutput()
 * receives. prepare() must run once before a crash, so that the first-call loading these library
 * calls do happens outside the signal handler. onOutput() writes to standard error unless a
 * subclass overrides it.
 */
#include "StackWalker.h"

#include "SignalSafeText.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

using CrashReporting::SignalSafeText;

void StackWalker::prepare()
{
    void *frames[2] = {};
    // Both results are thrown away: the calls are made only for their first-call side effects.
    backtrace(frames, 2);
    Dl_info info = {};
    dladdr(reinterpret_cast<void *>(&StackWalker::prepare), &info);
}

void StackWalker::showCallstack(const void *startAddress, bool startIsInstruction)
{
    void *frames[maxFrames] = {};
    const int count = backtrace(frames, maxFrames);

    // Frame 0 is this function.
    int first = count > 1 ? 1 : 0;
    int instructionFrame = -1;
    for (int i = 0; i < count; ++i) {
        // Drops the crash-handling frames: if frames were {this, handler, f} and startAddress
        // equals frames[2], the listing starts at f.
        if (frames[i] == startAddress) {
            first = i;
            instructionFrame = startIsInstruction ? i : -1;
            break;
        }
    }

    for (int i = first; i < count; ++i) {
        const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        // A return address may lie just past the end of the calling function, when the call
        // never returns (abort()); the call itself is one byte before it.
        const std::uintptr_t lookup = i == instructionFrame ? address : address - 1;
        SignalSafeText line;
        Dl_info info = {};
        if (dladdr(reinterpret_cast<void *>(lookup), &info) != 0 && info.dli_fname != nullptr) {
            // The offset shown is taken from the real address, not from lookup, so it matches the
            // bracketed address.
            line.append(info.dli_fname).appendChar('(');
            if (info.dli_sname != nullptr) {
                line.append(info.dli_sname)
                    .appendChar('+')
                    .appendHex(address - reinterpret_cast<std::uintptr_t>(info.dli_saddr));
            } else {
                line.appendChar('+').appendHex(
                    address - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
            }
            line.append(") ");
        }
        line.appendChar('[').appendHex(address).append("]\n");
        onOutput(line.text());
    }
}

void StackWalker::onOutput(const char *line)
{
    const char *rest = line;
    while (*rest != '\0') {
        const char *end = rest;
        while (*end != '\0') {
            ++end;
        }
        // A partial write advances rest and the loop resumes; an error or zero bytes written drops
        // the rest of the line.
        const ssize_t written = ::write(STDERR_FILENO, rest, static_cast<size_t>(end - rest));
        if (written <= 0) {
            return;
        }
        rest += written;
    }
}
