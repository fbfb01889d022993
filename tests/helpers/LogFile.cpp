/*
 * Reads the program's log files back for tests: lists them by modification time and decodes one
 * into lines.
 */
#include "LogFile.h"

#include "Common/Rot47.h"

#include <QDir>
#include <QFile>

namespace LogFile {

QStringList decodedLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray content = file.readAll();
    Common::rot47InPlace(content.data(), static_cast<std::size_t>(content.size()));
    QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
    // Text ending in a newline splits into one empty piece too many, so "a", "b", "" becomes "a",
    // "b".
    if (!lines.isEmpty() && lines.constLast().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

QStringList filesIn(const QString &logsDir)
{
    QStringList paths;
    const QDir dir(logsDir);
    for (const QString &name : dir.entryList(
             { QStringLiteral("tamarune-*.log") }, QDir::Files, QDir::Time | QDir::Reversed)) {
        paths << dir.filePath(name);
    }
    return paths;
}

} // namespace LogFile
