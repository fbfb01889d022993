#include "MessageRecorder.h"

namespace {
MessageRecorder *current = nullptr;
}

MessageRecorder::MessageRecorder()
    : previous(qInstallMessageHandler(&MessageRecorder::handler))
    , outer(current)
{
    current = this;
}

MessageRecorder::~MessageRecorder()
{
    current = outer;
    qInstallMessageHandler(previous);
}

void MessageRecorder::handler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (current != nullptr) {
        current->recorded.append({ type, message });
    }
}

QStringList MessageRecorder::messages(QtMsgType type) const
{
    QStringList result;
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
    recorded.clear();
}
