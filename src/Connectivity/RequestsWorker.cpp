#include "RequestsWorker.h"

#include "IConnectivityResponse.h"
#include "RequestRunner.h"
#include "UserAgent.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>
#include <QtDebug>

namespace Connectivity {

RequestsWorker::RequestsWorker(Common::IClock &clock, QObject *parent)
    : Common::Worker(parent)
    , clock(clock)
    , userAgent(Connectivity::userAgent())
{
    qInfo() << "User agent is:" << userAgent;
}

RequestsWorker::~RequestsWorker() = default;

void RequestsWorker::run()
{
    doWork();
}

void RequestsWorker::cancelRequested()
{
    stopWorking(true);
}

// A request in flight waits in an event loop of its own on the worker's thread; the cancel
// reaches it there.
void RequestsWorker::interrupt()
{
    if (currentRunner != nullptr) {
        currentRunner->abort();
    }
}

bool RequestsWorker::initWorker()
{
    qDebug() << "#";
    networkManager = std::make_unique<QNetworkAccessManager>();
    return true;
}

std::shared_ptr<void> RequestsWorker::processWorkItem(WorkItem &workItem)
{
    // A cancel while the item was being taken ends it before its request starts.
    if (isCancelled()) {
        return nullptr;
    }
    const std::shared_ptr<IConnectivityRequest> &request = workItem.item;
    const QString url = request->getResourceURL();
    qInfo() << "Request:" << url;

    QNetworkRequest networkRequest { QUrl(url) };
    networkRequest.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    if ((request->getFlags() & IConnectivityRequest::NoCache) != 0) {
        networkRequest.setRawHeader(
            QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
    }

    RequestRunner runner(*networkManager, limits, clock);
    currentRunner = &runner;
    const bool ok = runner.get(networkRequest);
    currentRunner = nullptr;

    if (ok || (request->getFlags() & IConnectivityRequest::Retried) != 0) {
        if (IConnectivityResponse *response = request->getResponse()) {
            response->setResult(ok, runner.body());
        }
        return nullptr;
    }

    qWarning() << "Request" << url << "failed, retrying 1 time";
    request->addFlags(IConnectivityRequest::Retried);
    const quint32 retryId = submitItem(request);
    if (retryId != 0 && retryId == workItem.id + 1) {
        qDebug() << "No items in the queue, sleeping before retry";
        // Cut short by a cancel, which the worker's pause wakes.
        pause(clock, retryPauseMs);
    }
    return nullptr;
}

} // namespace Connectivity
