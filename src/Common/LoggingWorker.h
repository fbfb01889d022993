#pragma once

#include "Worker.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace Common {

class IClock;
class ISystemEnvironment;
class Logger;

// Writes the logger's queue to the file in batches on a low-priority thread of its own, and as it
// starts removes log files 30 days old or older.
class LoggingWorker : public Worker
{
    Q_OBJECT

public:
    // The clock tells the clean-up what day it is and times the pause between batches. Creates
    // the logger if it does not exist yet, so messages are captured from here on rather than
    // from whenever the thread starts.
    LoggingWorker(ISystemEnvironment &environment, IClock &clock, QObject *parent = nullptr);

    // One batch: waits for lines and writes them. run() runs these with a pause between them;
    // tests run them one at a time.
    void runCycle();

    // The files of the logs folder that go once 30 days old, by the date in their names: the
    // program's own logs and the installer's. Each pattern is a prefix of 9 characters, the date
    // "ddMMyyyy" right after it, as in "tamarune-ddMMyyyy-hhmmss-zzz.log".
    static QStringList oldLogPatterns();
    // The clean-up that run() starts with: every old file of those patterns but this run's log.
    void removeOldLogs();
    void deleteOldLogs(
        const QString &dir, const QStringList &nameFilters, const QSet<QString> &excluded);

    // Lines reach the file at most this often, so that a burst costs few file opens.
    void setBatchPauseMs(int millis) { batchPauseMs = millis; }

protected:
    void run() override;
    // Queues the closing line, which also wakes a batch waiting for lines, so stopping costs no
    // more than writing the last batch.
    void cancelRequested() override;

private:
    QString logsDir;
    IClock &clock;
    Logger &logger;
    int batchPauseMs = 700;
};

} // namespace Common
