/*
 * Connects the crash handler to the logger and installs it at start. Callbacks are set before
 * installation, and old dumps are removed first so the folder has room for this run's dump. The
 * start hook then gives each worker thread its alternate signal stack.
 */
#include "CrashReportingSetup.h"

#include "Common/ISystemEnvironment.h"
#include "Common/Logger.h"
#include "Common/WorkerThread.h"
#include "CrashDumpFolder.h"
#include "CrashHandler.h"

#include <QDateTime>
#include <QDir>

namespace CrashReporting {

void installCrashReporting(Common::ISystemEnvironment &environment, const QDateTime &startTime)
{
    Common::Logger &logger = Common::Logger::getInstance();
    CrashHandler &crashHandler = CrashHandler::getInstance();
    crashHandler.setLineCallback([&logger](const char *line) { logger.emergencyLogLine(line); });
    // The crash callback writes the stack lines first, then the flushed log, and the dump last.
    crashHandler.setCrashCallback([&crashHandler, &logger] {
        crashHandler.writeStackTrace();
        logger.emergencyFlush();
        crashHandler.writeMinidump();
    });
    const QString dumpFolder = environment.path({ QStringLiteral("crashes") });
    CrashDumpFolder(dumpFolder).removeOldDumps();
    crashHandler.installCrashHandler(
        QStringLiteral("Tamarune"), QDir::toNativeSeparators(dumpFolder), startTime);
    Common::WorkerThread::setStartHook(&CrashHandler::prepareThread);
}

} // namespace CrashReporting
