#include "Logger.h"

#include "ControlCharacters.h"
#include "Rot47.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Common {

namespace {

// Larger batches go to the file in pieces of about this size: one write call per piece.
constexpr int writeChunkBytes = 64 * 1024;

QByteArray rotatedLine(QByteArray line)
{
    rot47InPlace(line.data(), static_cast<std::size_t>(line.size()));
    line.append('\n');
    return line;
}

// "hh:mm:ss.zzz " in local time. Qt's own %{time} goes through QDateTime at about 1.4 us a
// line, most of what a line costs its caller; the C library with the seconds kept per thread
// costs a fraction of that.
void appendTimeOfDay(QByteArray &line)
{
    thread_local time_t cachedSecond = -1;
    thread_local char secondText[9] = {};
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != cachedSecond) {
        tm local = {};
        ::localtime_r(&now.tv_sec, &local);
        std::snprintf(secondText, sizeof secondText, "%02d:%02d:%02d", local.tm_hour, local.tm_min,
            local.tm_sec);
        cachedSecond = now.tv_sec;
    }
    const auto millis = static_cast<int>(now.tv_nsec / 1000000);
    const char fraction[] = { '.', char('0' + millis / 100), char('0' + millis / 10 % 10),
        char('0' + millis % 10), ' ' };
    line.append(secondText, 8);
    line.append(fraction, sizeof fraction);
}

// Async-signal-safe.
bool writeAll(int fd, const char *data, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

// Async-signal-safe. Readable too, to see how the file ends. Private like every file the
// program writes: a log tells what the user worked on.
int openForAppending(const char *path)
{
    int fd = -1;
    do {
        fd = ::open(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The lines as they were before their rotation.
void writeToStandardError(const QByteArrayList &lines)
{
    for (QByteArray line : lines) {
        rot47InPlace(line.data(), static_cast<std::size_t>(line.size()));
        writeAll(STDERR_FILENO, line.constData(), static_cast<std::size_t>(line.size()));
    }
}

// Async-signal-safe. A write cut short, by a full disk for one, leaves a line without its end;
// what comes next starts on a line of its own rather than glued to it.
bool startOnNewLine(int fd)
{
    struct stat status = {};
    char last = '\n';
    if (::fstat(fd, &status) != 0 || status.st_size == 0
        || ::pread(fd, &last, 1, status.st_size - 1) != 1 || last == '\n') {
        return true;
    }
    return writeAll(fd, "\n", 1);
}

} // namespace

Logger &Logger::getInstance()
{
    static Logger instance;
    return instance;
}

Logger::Logger()
{
    // Lines read "hh:mm:ss.zzz type T#thread function - message"; the handler puts the time of
    // day in front itself, much faster than the pattern's %{time} would.
    qSetMessagePattern(QStringLiteral("%{type} T#%{threadid} %{function} - %{message}"));
    qInstallMessageHandler(&Logger::logMessageHandler);
}

Logger::~Logger()
{
    qInstallMessageHandler(nullptr);
    flushAll();
}

void Logger::setLogFilePath(const QString &path)
{
    std::lock_guard<std::mutex> lock(flushMutex);
    logFilePath = path;
    encodedLogFilePath = QFile::encodeName(path);
}

QString Logger::getLogFilePath() const
{
    std::lock_guard<std::mutex> lock(flushMutex);
    return logFilePath;
}

void Logger::logMessageHandler(
    QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QByteArray line;
    line.reserve(160);
    appendTimeOfDay(line);
    const QByteArray formatted = qFormatLogMessage(type, context, message).toUtf8();
    // One message, one line, and nothing in it that a terminal showing the log would obey.
    escapeControlCharacters(formatted.constData(), static_cast<std::size_t>(formatted.size()),
        [&line](
            const char *piece, std::size_t size) { line.append(piece, static_cast<int>(size)); });
    Logger &logger = getInstance();
    logger.enqueue(rotatedLine(std::move(line)));
    if (type == QtFatalMsg) {
        // Before the log file exists the crash handler has nowhere to write the line to.
        if (logger.getLogFilePath().isEmpty()) {
            logger.flushAll();
        }
        // The line stays queued; the crash handler's emergency flush writes it.
        std::abort();
    }
}

void Logger::enqueue(const QByteArray &line)
{
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        writeQueue.load(std::memory_order_relaxed)->append(line);
    }
    anyLogsArrived.notify_one();
}

void Logger::stopLogging()
{
    enqueue(rotatedLine(QByteArrayLiteral("Logging stopped.")));
}

void Logger::flush()
{
    {
        // Waiting without flushMutex, so that flushAll() at exit never waits for a worker that
        // was left waiting here.
        std::unique_lock<std::mutex> lock(queueMutex);
        anyLogsArrived.wait(
            lock, [this] { return !writeQueue.load(std::memory_order_relaxed)->isEmpty(); });
    }
    std::lock_guard<std::mutex> flushLock(flushMutex);
    swapQueuesIfWritten();
    writeBuffer(*readQueue.load(std::memory_order_relaxed));
}

void Logger::flushAll()
{
    std::lock_guard<std::mutex> flushLock(flushMutex);
    writeBuffer(*readQueue.load(std::memory_order_relaxed));
    swapQueuesIfWritten();
    writeBuffer(*readQueue.load(std::memory_order_relaxed));
}

void Logger::swapQueuesIfWritten()
{
    std::lock_guard<std::mutex> lock(queueMutex);
    QByteArrayList *written = writeQueue.load(std::memory_order_relaxed);
    if (written->isEmpty()) {
        return;
    }
    writeQueue.store(readQueue.load(std::memory_order_relaxed), std::memory_order_relaxed);
    readQueue.store(written, std::memory_order_relaxed);
}

void Logger::writeBuffer(QByteArrayList &buffer)
{
    if (buffer.isEmpty()) {
        return;
    }
    if (encodedLogFilePath.isEmpty()) {
        // Only a start that ends before its log file is named gets here, and the terminal is
        // then the one place that can tell why.
        writeToStandardError(buffer);
        buffer.clear();
        return;
    }
    const int fd = openForAppending(encodedLogFilePath.constData());
    if (fd >= 0) {
        QByteArray chunk;
        chunk.reserve(writeChunkBytes);
        bool ok = startOnNewLine(fd);
        for (const QByteArray &line : qAsConst(buffer)) {
            chunk.append(line);
            if (chunk.size() >= writeChunkBytes) {
                ok = ok && writeAll(fd, chunk.constData(), static_cast<std::size_t>(chunk.size()));
                chunk.resize(0);
            }
        }
        ok = ok && writeAll(fd, chunk.constData(), static_cast<std::size_t>(chunk.size()));
        Q_UNUSED(ok)
        ::close(fd);
    }
    buffer.clear();
}

void Logger::emergencyFlush()
{
    if (encodedLogFilePath.isEmpty()) {
        return;
    }
    const int fd = openForAppending(encodedLogFilePath.constData());
    if (fd < 0) {
        return;
    }
    startOnNewLine(fd);
    // The lines being written when the crash came are older than the queued ones.
    for (const QByteArrayList *buffer :
        { readQueue.load(std::memory_order_relaxed), writeQueue.load(std::memory_order_relaxed) }) {
        for (const QByteArray &line : *buffer) {
            writeAll(fd, line.constData(), static_cast<std::size_t>(line.size()));
        }
    }
    ::close(fd);
}

void Logger::emergencyLogLine(const char *line)
{
    if (line == nullptr) {
        return;
    }
    const std::size_t length = std::strlen(line);
    if (!encodedLogFilePath.isEmpty()) {
        const int fd = openForAppending(encodedLogFilePath.constData());
        if (fd >= 0) {
            startOnNewLine(fd);
            writeAll(fd, line, length);
            ::close(fd);
        }
    }
    writeAll(STDERR_FILENO, line, length);
    if (length == 0 || line[length - 1] != '\n') {
        writeAll(STDERR_FILENO, "\n", 1);
    }
}

} // namespace Common
