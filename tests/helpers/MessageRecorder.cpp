/*
 * Captures Qt log messages for the lifetime of a recorder by installing a static handler that
 * appends each message to whichever recorder is current. Recorders nest: each one remembers the
 * recorder and handler that were active before it and restores both when destroyed, so they must
 * be destroyed in reverse order of creation. A single mutex guards the current pointer and every
 * recorded list, because worker threads log too.
 */
#include "MessageRecorder.h"

#include <mutex>

namespace {
MessageRecorder *current = nullptr;
// Worker threads log too. A standard mutex, so that ThreadSanitizer sees it.
std::mutex recordMutex;
} // namespace

MessageRecorder::MessageRecorder()
    : previous(qInstallMessageHandler(&MessageRecorder::handler))
    , outer(current)
{
    std::lock_guard<std::mutex> locker(recordMutex);
    current = this;
}

MessageRecorder::~MessageRecorder()
{
    std::lock_guard<std::mutex> locker(recordMutex);
    current = outer;
    qInstallMessageHandler(previous);
}

// Messages go only to the innermost recorder; they are not passed on to the previous handler.
void MessageRecorder::handler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    std::lock_guard<std::mutex> locker(recordMutex);
    if (current != nullptr) {
        current->recorded.append({ type, message });
    }
}

QStringList MessageRecorder::messages(QtMsgType type) const
{
    QStringList result;
    std::lock_guard<std::mutex> locker(recordMutex);
    // The matching entries are copied out under the lock, so callers can iterate the result while
    // other threads keep logging.
    for (const auto &entry : recorded) {
        if (entry.first == type) {
            result.append(entry.second);
        }
    }
    return result;
}

int MessageRecorder::count(QtMsgType type, const QString &containing) const
{
    int total = 0;
    // With the default empty text, contains() is true for every message, so count() returns the
    // number of messages of that type.
    for (const QString &message : messages(type)) {
        total += message.contains(containing) ? 1 : 0;
    }
    return total;
}

void MessageRecorder::clear()
{
    std::lock_guard<std::mutex> locker(recordMutex);
    recorded.clear();
}
