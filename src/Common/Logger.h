#pragma once

#include <QByteArrayList>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <mutex>

class QMessageLogContext;

namespace Common {

// Captures every Qt message of the process from its creation on, queues it as one finished
// line (formatted, rotated, UTF-8, ended by a newline) and writes the queue to this run's log
// file in batches from the logging worker's thread. Callers only append to a list in memory.
// Nothing goes to the terminal: lines queued before the file is named wait for it, and only a
// start that ends without one (a fatal message, an exit before the log starts) writes them to
// standard error instead.
//
// Lines are kept encoded so that the crash path can write them as they are: emergencyFlush() and
// emergencyLogLine() may run in a signal handler and so use only open, write and close.
class Logger
{
public:
    static Logger &getInstance();

    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    void setLogFilePath(const QString &path);
    QString getLogFilePath() const;

    // The worker's write: waits until lines are queued, then writes one batch.
    void flush();
    // Queues the bare line "Logging stopped.", which also wakes a waiting flush().
    void stopLogging();
    // Writes everything queued, without waiting for more.
    void flushAll();

    // Crash path only, async-signal-safe: no lock, no allocation.
    void emergencyFlush();
    // Crash path only, async-signal-safe: writes the bytes unrotated to the log file as they are
    // (so the line should end with its newline), and to standard error.
    void emergencyLogLine(const char *line);

    static void logMessageHandler(
        QtMsgType type, const QMessageLogContext &context, const QString &message);

private:
    Logger();
    ~Logger();

    void enqueue(const QByteArray &line);
    void swapQueuesIfWritten();
    // Writes the buffer to the file and empties it; a file that does not open loses the batch,
    // and with no file named yet the batch goes to standard error.
    void writeBuffer(QByteArrayList &buffer);

    QString logFilePath;
    // The path as the system calls take it, encoded beforehand for the crash path.
    QByteArray encodedLogFilePath;
    QByteArrayList bufferA;
    QByteArrayList bufferB;
    // Atomic only so that the crash path may read them without a lock.
    std::atomic<QByteArrayList *> readQueue { &bufferB };
    std::atomic<QByteArrayList *> writeQueue { &bufferA };
    // std::mutex rather than QMutex: ThreadSanitizer sees through pthread locks, not through
    // Qt's futex-based ones. Lock order: flushMutex, then queueMutex.
    std::mutex queueMutex;
    mutable std::mutex flushMutex;
    std::condition_variable anyLogsArrived;
};

} // namespace Common
