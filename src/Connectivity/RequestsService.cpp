#include "RequestsService.h"

#include "ConfigRequest.h"
#include "RemoteConfig.h"

#include "Common/WorkerThread.h"

#include <QtDebug>

namespace Connectivity {

RequestsService::RequestsService(Models::SettingsModel &settings, QObject *parent)
    : QObject(parent)
    , settings(settings)
{ }

RequestsService::~RequestsService()
{
    stopService();
    if (workerThread && waitForWorkerThread()) {
        delete workerThread.data();
    }
}

void RequestsService::startService()
{
    qDebug() << "#";
    if (workerThread || stopped.load()) {
        return;
    }
    worker = new RequestsWorker(settings);
    worker->setRequestLimits(limits);
    worker->setRetryPause(retryPauseMs);
    auto *thread = new Common::WorkerThread();
    thread->setObjectName(QStringLiteral("Requests"));
    worker->moveToThread(thread);
    workerThread = thread;

    connect(thread, &QThread::started, worker, &RequestsWorker::process);
    // Directly: the thread ends as soon as the worker has, without a turn of the GUI thread's
    // event loop, which may have ended already at shutdown.
    connect(worker, &RequestsWorker::stopped, thread, &QThread::quit, Qt::DirectConnection);
    connect(worker, &RequestsWorker::stopped, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(worker, &RequestsWorker::stopped, this, &RequestsService::workerFinished);
    connect(worker, &QObject::destroyed, this, &RequestsService::workerDestroyed);
    thread->start(QThread::InheritPriority);
}

void RequestsService::stopService()
{
    qDebug() << "#";
    if (worker != nullptr && !stopped.load()) {
        // Also ends a request in flight, or the pause before a retry.
        worker->stopWorking(true);
    }
    stopped.store(true);
}

bool RequestsService::waitForWorkerThread(int millis)
{
    return !workerThread || workerThread->waitForEnd(millis);
}

void RequestsService::receiveConfig(RemoteConfig &config)
{
    qDebug() << "#";
    submitRequest(std::make_shared<ConfigRequest>(config, config.getUrl(), true));
}

quint32 RequestsService::submitRequest(const std::shared_ptr<IConnectivityRequest> &request)
{
    if (worker == nullptr || stopped.load()) {
        qDebug() << "Skipping" << request->getResourceURL() << ". Service is stopped";
        return 0;
    }
    return worker->submitItem(request);
}

void RequestsService::workerFinished()
{
    qDebug() << "#";
}

void RequestsService::workerDestroyed(QObject *)
{
    qDebug() << "#";
    worker = nullptr;
}

} // namespace Connectivity
