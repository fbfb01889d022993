#pragma once

#include <QFile>
#include <QMutex>
#include <QString>

namespace Hatchkit {

// The installer's own log: one plain line per event, to the "-l" file and, if asked, to
// standard output. Safe to use from the installing thread and the window alike.
class InstallLog
{
public:
    InstallLog(const QString &filePath, bool toStandardOutput);

    void info(const QString &message) { write("info", message); }
    void warning(const QString &message) { write("warning", message); }

private:
    void write(const char *level, const QString &message);

    QMutex mutex;
    QFile file;
    bool toStandardOutput = false;
};

} // namespace Hatchkit
