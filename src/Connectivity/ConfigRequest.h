#pragma once

#include "IConnectivityRequest.h"
#include "IConnectivityResponse.h"

#include <QObject>
#include <QString>

#include <atomic>

namespace Connectivity {

class RemoteConfig;

// One fetch of the remote configuration. Built on the GUI thread, performed and answered on the
// requests worker's thread; the body travels back to the configuration by a queued call.
class ConfigRequest : public QObject, public IConnectivityRequest, public IConnectivityResponse
{
    Q_OBJECT
    Q_INTERFACES(Connectivity::IConnectivityRequest Connectivity::IConnectivityResponse)

public:
    // The configuration must outlive the requests worker (the requests service's owner stops and
    // joins it first).
    ConfigRequest(RemoteConfig &config, const QString &url, bool noCache);

    QString getResourceURL() const override { return url; }
    int getFlags() const override { return flags.load(); }
    void addFlags(int value) override { flags.fetch_or(value); }
    IConnectivityResponse *getResponse() override { return this; }
    void setResult(bool success, const QByteArray &body) override;

private:
    RemoteConfig &config;
    QString url;
    std::atomic_int flags;
};

} // namespace Connectivity
