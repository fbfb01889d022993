#pragma once

#include <QString>

namespace CrashReporting {

// The folder of the crash dumps, kept small: a program that crashes at every start would fill
// it otherwise. It also remembers which dump the user has been told about.
class CrashDumpFolder
{
public:
    // The folder never holds more dumps than this, the one this run may write included.
    static constexpr int maxDumps = 10;

    explicit CrashDumpFolder(const QString &path);

    // At start: removes the oldest dumps until there is room for one more.
    void removeOldDumps();

    // The newest dump, if nobody has been told about it yet; from then on it counts as told.
    // Empty when there is none.
    QString takeUnannouncedDump();

private:
    QString path;
};

} // namespace CrashReporting
