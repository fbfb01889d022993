#include "MessageRecorder.h"

#include <QMutex>

namespace {
MessageRecorder *current = nullptr;
// Worker threads log too.
QMutex recordMutex;
} // namespace

MessageRecorder::MessageRecorder()
    : previous(qInstallMessageHandler(&MessageRecorder::handler))
    , outer(current)
{
    QMutexLocker locker(&recordMutex);
    current = this;
}

MessageRecorder::~MessageRecorder()
{
    QMutexLocker locker(&recordMutex);
    current = outer;
    qInstallMessageHandler(previous);
}

void MessageRecorder::handler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    QMutexLocker locker(&recordMutex);
    if (current != nullptr) {
        current->recorded.append({ type, message });
    }
}

QStringList MessageRecorder::messages(QtMsgType type) const
{
    QStringList result;
    QMutexLocker locker(&recordMutex);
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
    for (const QString &message : messages(type)) {
        total += message.contains(containing) ? 1 : 0;
    }
    return total;
}

void MessageRecorder::clear()
{
    QMutexLocker locker(&recordMutex);
    recorded.clear();
}
