#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace Common {

class IClock;
class ISystemEnvironment;
class Logger;

// Writes the logger's queue to the file in batches on a low-priority thread of its own, and once
// per run removes log files 30 days old or older.
class LoggingWorker : public QObject
{
    Q_OBJECT

public:
    // The clock tells the clean-up what day it is. Creates the logger if it does not exist yet,
    // so messages are captured from here on rather than from whenever the thread starts.
    LoggingWorker(ISystemEnvironment &environment, IClock &clock, QObject *parent = nullptr);

    // One batch: waits for lines and writes them; the 14th batch is followed by the clean-up.
    // process() runs these with a pause between them; tests run them one at a time.
    void runCycle();
    void deleteOldLogs(
        const QString &dir, const QStringList &nameFilters, const QSet<QString> &excluded);

    // Lines reach the file at most this often, so that a burst costs few file opens.
    void setBatchPauseMs(int millis) { batchPauseMs = millis; }

signals:
    void stopped();

public slots:
    void process();
    // May be called directly from another thread: it ends a pause at once and wakes a waiting
    // batch, so stopping costs no more than writing the last batch.
    void cancel();

private:
    bool isStopRequested();
    void pauseBetweenBatches();

    QString logsDir;
    IClock &clock;
    Logger &logger;
    std::atomic<bool> cancelled { false };
    // Guarded by pauseMutex.
    bool stopRequested = false;
    std::mutex pauseMutex;
    std::condition_variable pauseInterrupted;
    int batchPauseMs = 700;
    int cycles = 0;
    bool cleaned = false;
};

} // namespace Common
