#pragma once

class QDateTime;

namespace Common {
class ISystemEnvironment;
}

namespace CrashReporting {

// Start-up's installation of the crash handler, connected to the logger: the stack lines go
// unrotated into the log and to standard error, then the queued log lines, then the dump in the
// "crashes" folder, named after startTime; the folder keeps only the newest dumps. Creates the
// logger, which from then on captures every Qt message.
void installCrashReporting(Common::ISystemEnvironment &environment, const QDateTime &startTime);

} // namespace CrashReporting
