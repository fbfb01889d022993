/*
 * Stops a test's child process by asking it to terminate, then killing it after ten seconds
 * without exit.
 */
#include "ChildProcess.h"

#include <QProcess>

namespace {
constexpr int endTimeoutMs = 10000;
} // namespace

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(endTimeoutMs)) {
        process.kill();
        process.waitForFinished(endTimeoutMs);
    }
}
