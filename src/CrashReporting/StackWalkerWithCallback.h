#pragma once

#include "StackWalker.h"

#include <functional>

namespace Debug {

// Hands every line of the walk to a function instead of standard error: the crash reporter
// passes the logger's crash-time line writer.
class StackWalkerWithCallback : public StackWalker
{
public:
    explicit StackWalkerWithCallback(const std::function<void(const char *)> &callback)
        : callback(callback)
    { }

protected:
    void onOutput(const char *line) override;

private:
    // Held by reference: copying a std::function may allocate, which the crash path must not.
    const std::function<void(const char *)> &callback;
};

} // namespace Debug
