#pragma once

#include <QString>
#include <QStringList>

// The program's log files as a reader sees them once decoded.
namespace LogFile {

// The lines of a log file in clear text, without their newlines; empty when it cannot be read.
QStringList decodedLines(const QString &path);

// The log files in a logs folder, oldest start first.
QStringList filesIn(const QString &logsDir);

} // namespace LogFile
