/*
 * Hands each sound to a worker thread that queues and plays it.
 */
#include "CanberraSoundPlayer.h"

#include "Platform/CanberraWorker.h"

#include <QString>

#include <memory>

namespace Platform {

CanberraSoundPlayer::CanberraSoundPlayer() = default;

CanberraSoundPlayer::~CanberraSoundPlayer()
{
    // Cancels the thread and waits up to the default join time.
    worker.cancelAndJoin(Common::WorkerHandle::defaultJoinMs);
}

void CanberraSoundPlayer::play(const QString &eventId)
{
    // If no worker is running, either never launched or already stopped, a new one is launched, so
    // the sound still plays.
    if (!worker.isActive()) {
        worker = Common::WorkerThread::launch(
            std::make_unique<CanberraWorker>(), QStringLiteral("Sound"), QThread::LowPriority);
    }
    worker.visitWorker<CanberraWorker>(
        [&eventId](CanberraWorker &sounds) { sounds.enqueue(eventId); });
}

} // namespace Platform
