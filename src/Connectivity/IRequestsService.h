/*
 * Declares the interface through which a remote configuration is handed over to be fetched.
 */
#pragma once

#include <QtPlugin>

namespace Connectivity {

class RemoteConfig;

class IRequestsService
{
public:
    virtual ~IRequestsService() = default;
    virtual void receiveConfig(RemoteConfig &config) = 0;
};

} // namespace Connectivity

Q_DECLARE_INTERFACE(Connectivity::IRequestsService, "IRequestsService")
