/*
 * Writes timestamped log lines to a file and, if asked, to standard output, with a mutex so that
 * lines from two threads never interleave.
 */
#include "InstallLog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace Hatchkit {

InstallLog::InstallLog(const QString &filePath, bool toStandardOutput)
    : file(filePath)
    , toStandardOutput(toStandardOutput)
{
    // Without its log the installer still installs: the log only tells what happened.
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    // The file is unbuffered, so each line reaches it at once and stays even if the process is
    // killed between steps.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)
        && toStandardOutput) {
        std::fprintf(stdout, "cannot open the log file %s\n", qPrintable(filePath));
    }
}

void InstallLog::write(const char *level, const QString &message)
{
    // Each line holds the UTC time with milliseconds, the level and the message, and it is built
    // before the lock is taken.
    const QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8()
        + ' ' + level + ' ' + message.toUtf8() + '\n';
    const QMutexLocker locker(&mutex);
    if (file.isOpen()) {
        file.write(line);
    }
    if (toStandardOutput) {
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
        std::fflush(stdout);
    }
}

} // namespace Hatchkit
