#pragma once

#include <QList>
#include <QString>

namespace Hatchkit {

// Finds the processes of this user that run a given executable, from /proc/<pid>/exe.
class RunningProgram
{
public:
    explicit RunningProgram(const QString &executablePath);

    QList<qint64> processes() const;

private:
    QString executablePath;
};

} // namespace Hatchkit
