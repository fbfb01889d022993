#pragma once

#include "RequestLimits.h"
#include "RequestsWorker.h"

#include "Common/WorkerHandle.h"

#include <QObject>

#include <atomic>
#include <memory>

namespace Common {
class IClock;
}

namespace Connectivity {

class RemoteConfig;

// Runs the program's GET requests on a thread of its own, so the GUI thread never waits for the
// network.
class RequestsService : public QObject
{
    Q_OBJECT

public:
    // How long stopping waits for the worker thread at most; a request in flight is aborted,
    // so it ends within moments.
    static constexpr int stopWaitMs = 2000;

    // The clock times the worker's requests and its pause before a retry.
    explicit RequestsService(Common::IClock &clock, QObject *parent = nullptr);
    // Stops the worker if that has not happened yet and waits for its thread to end.
    ~RequestsService() override;

    // Before startService().
    void setRequestLimits(const RequestLimits &value) { limits = value; }
    void setRetryPause(int millis) { retryPauseMs = millis; }

    void startService();
    void stopService();
    // Waits, at most the given time, until the worker thread has ended; true once it has.
    bool waitForWorkerThread(int millis = stopWaitMs);

    void receiveConfig(RemoteConfig &config);
    // Queues any request; returns its id, or 0 when it was skipped.
    quint32 submitRequest(const std::shared_ptr<IConnectivityRequest> &request);

    bool isRunning() const { return worker.isActive() && !stopped.load(); }

private slots:
    void workerFinished();

private:
    Common::IClock &clock;
    std::atomic_bool stopped { false };
    Common::WorkerHandle worker;
    RequestLimits limits;
    int retryPauseMs = RequestsWorker::defaultRetryPauseMs;
};

} // namespace Connectivity
