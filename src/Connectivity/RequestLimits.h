#pragma once

#include <QtGlobal>

namespace Connectivity {

// The bounds that every request of the program runs within, so that no server can hold a
// worker thread, or its memory, for ever.
struct RequestLimits
{
    // A server that sends nothing for this long is given up on.
    int inactivityTimeoutMs = 15000;
    // However slowly the bytes trickle in, the whole request ends by then.
    int deadlineMs = 30000;
    // A larger body is cut off as it arrives, never buffered.
    qint64 maxBodyBytes = qint64 { 1024 } * 1024;
    // Enough for a moved resource; a redirect loop ends as a failure.
    int maxRedirects = 5;
};

} // namespace Connectivity
