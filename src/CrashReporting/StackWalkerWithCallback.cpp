/*
 * Hands each line to the callback, or drops it when that is empty.
 */
#include "StackWalkerWithCallback.h"

namespace Debug {

void StackWalkerWithCallback::onOutput(const char *line)
{
    if (callback) {
        callback(line);
    }
}

} // namespace Debug
