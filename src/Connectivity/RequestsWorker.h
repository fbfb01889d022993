#pragma once

#include "Common/ItemProcessingWorker.h"
#include "Common/Worker.h"
#include "IConnectivityRequest.h"
#include "RequestLimits.h"

#include <QString>

#include <memory>

class QNetworkAccessManager;

namespace Common {
class IClock;
}

namespace Connectivity {

class RequestRunner;

using RequestsWorkerBase = Common::ItemProcessingWorker<IConnectivityRequest, void>;

} // namespace Connectivity

Q_DECLARE_INTERFACE(
    Connectivity::RequestsWorkerBase, "Common::ItemProcessingWorker<IConnectivityRequest>")

namespace Connectivity {

// Performs the queued GET requests one after the other on its own thread, retrying a failed one
// once, and hands each outcome to the request's receiver.
class RequestsWorker : public Common::Worker, public RequestsWorkerBase
{
    Q_OBJECT
    Q_INTERFACES(Connectivity::RequestsWorkerBase)

public:
    static constexpr int defaultRetryPauseMs = 500;

    explicit RequestsWorker(Common::IClock &clock, QObject *parent = nullptr);
    ~RequestsWorker() override;

    // Before the worker starts.
    void setRequestLimits(const RequestLimits &value) { limits = value; }
    void setRetryPause(int millis) { retryPauseMs = millis; }

    const QString &getUserAgent() const { return userAgent; }

protected:
    void run() override;
    void cancelRequested() override;
    void interrupt() override;
    bool initWorker() override;
    std::shared_ptr<void> processWorkItem(WorkItem &workItem) override;

private:
    std::unique_ptr<QNetworkAccessManager> networkManager;
    Common::IClock &clock;
    QString userAgent;
    RequestLimits limits;
    int retryPauseMs = defaultRetryPauseMs;
    RequestRunner *currentRunner = nullptr;
};

} // namespace Connectivity
