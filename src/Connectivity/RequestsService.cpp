/*
 * Owns the requests worker's thread: startService launches it, stopService marks the service
 * stopped and cancels the worker, and submitRequest queues requests on it from the calling thread.
 * stopped is never cleared, so once stopped the service neither restarts nor accepts requests.
 */
#include "RequestsService.h"

#include "ConfigRequest.h"
#include "RemoteConfig.h"

#include <QtDebug>

namespace Connectivity {

RequestsService::RequestsService(Common::IClock &clock, QObject *parent)
    : QObject(parent)
    , clock(clock)
{ }

// The handle joins the worker as it goes.
RequestsService::~RequestsService()
{
    stopService();
}

void RequestsService::startService()
{
    qDebug() << "#";
    // An active worker makes a repeated call do nothing.
    if (worker.isActive() || stopped.load()) {
        return;
    }
    auto requestsWorker = std::make_unique<RequestsWorker>(clock);
    // Limits and pause are copied into the worker here, so setting them after startService does
    // not reach it.
    requestsWorker->setRequestLimits(limits);
    requestsWorker->setRetryPause(retryPauseMs);
    connect(requestsWorker.get(), &Common::Worker::stopped, this, &RequestsService::workerFinished);
    worker = Common::WorkerThread::launch(
        std::move(requestsWorker), QStringLiteral("Requests"), QThread::InheritPriority);
}

void RequestsService::stopService()
{
    qDebug() << "#";
    stopped.store(true);
    // Also ends a request in flight, or the pause before a retry.
    worker.cancel();
}

bool RequestsService::waitForWorkerThread(int millis)
{
    return worker.join(millis);
}

void RequestsService::receiveConfig(RemoteConfig &config)
{
    qDebug() << "#";
    if (config.getUrl().isEmpty()) {
        qDebug() << "No remote configuration: no API server";
        return;
    }
    // The fetch bypasses caches, and its body returns to config through ConfigRequest's queued
    // call.
    submitRequest(std::make_shared<ConfigRequest>(config, config.getUrl(), true));
}

quint32 RequestsService::submitRequest(const std::shared_ptr<IConnectivityRequest> &request)
{
    quint32 id = 0;
    const bool running = !stopped.load()
        && worker.visitWorker<RequestsWorker>(
            [&](RequestsWorker &requestsWorker) { id = requestsWorker.submitItem(request); });
    if (!running) {
        qDebug() << "Skipping" << request->getResourceURL() << ". Service is stopped";
    }
    return id;
}

void RequestsService::workerFinished()
{
    qDebug() << "#";
}

} // namespace Connectivity
