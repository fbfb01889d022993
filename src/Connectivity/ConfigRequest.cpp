#include "ConfigRequest.h"

#include "RemoteConfig.h"

#include <QByteArray>
#include <QMetaObject>

namespace Connectivity {

ConfigRequest::ConfigRequest(RemoteConfig &config, const QString &url, bool noCache)
    : config(config)
    , url(url)
    , flags(noCache ? NoCache : PlainRequest)
{ }

void ConfigRequest::setResult(bool success, const QByteArray &body)
{
    if (!success) {
        return;
    }
    // The document belongs to the GUI thread: it is parsed and replaced there.
    RemoteConfig *target = &config;
    QMetaObject::invokeMethod(
        target, [target, body] { target->setRemoteResponse(body); }, Qt::QueuedConnection);
}

} // namespace Connectivity
