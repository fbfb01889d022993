#include "LoggingWorker.h"

#include "IClock.h"
#include "ISystemEnvironment.h"
#include "Logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

namespace Common {

namespace {
constexpr int maxLogAgeDays = 30;
// The start date sits in "tamarune-ddMMyyyy-hhmmss-zzz.log" right after the prefix.
constexpr int dateIndexInName = 9;
constexpr int dateLengthInName = 8;
} // namespace

LoggingWorker::LoggingWorker(ISystemEnvironment &environment, IClock &clock, QObject *parent)
    : Worker(parent)
    , logsDir(environment.path({ QStringLiteral("logs") }))
    , clock(clock)
    , logger(Logger::getInstance())
{ }

QStringList LoggingWorker::oldLogPatterns()
{
    // The installer's logs carry the start date where the program's do: "hatchkit-" is as long.
    static_assert(sizeof("hatchkit-") - 1 == dateIndexInName, "the date follows the prefix");
    return { QStringLiteral("tamarune-*.log"), QStringLiteral("hatchkit-*.log") };
}

void LoggingWorker::run()
{
    // At every start, however short the run: a program that crashes at start would otherwise
    // never clean anything. Here, so that it costs the GUI thread nothing.
    removeOldLogs();
    do {
        runCycle();
    } while (pause(clock, batchPauseMs));
    // "Logging stopped." may have come during the pause; it belongs in the file before the
    // worker reports that it stopped.
    logger.flushAll();
}

void LoggingWorker::runCycle()
{
    logger.flush();
}

void LoggingWorker::removeOldLogs()
{
    deleteOldLogs(logsDir, oldLogPatterns(), { logger.getLogFilePath() });
}

void LoggingWorker::cancelRequested()
{
    // The closing line is queued after the flag is set, so the batch it wakes is the last one.
    logger.stopLogging();
}

void LoggingWorker::deleteOldLogs(
    const QString &dir, const QStringList &nameFilters, const QSet<QString> &excluded)
{
    const QFileInfoList files = QDir(dir).entryInfoList(
        nameFilters, QDir::Files | QDir::Hidden | QDir::CaseSensitive | QDir::NoDotAndDotDot);
    const QDateTime now = clock.now();
    QStringList selected;
    for (const QFileInfo &file : files) {
        const QString path = file.absoluteFilePath();
        if (excluded.contains(path)) {
            qDebug() << "Skipping" << path;
            continue;
        }
        // A name whose date does not parse gives an invalid date, 0 days away: never deleted.
        const QDateTime started = QDateTime::fromString(
            file.fileName().mid(dateIndexInName, dateLengthInName), QStringLiteral("ddMMyyyy"));
        if (started.daysTo(now) >= maxLogAgeDays) {
            selected.append(path);
        }
    }
    for (const QString &path : qAsConst(selected)) {
        if (!QFile::remove(path)) {
            qWarning() << "Could not delete old log" << path;
        }
    }
}

} // namespace Common
