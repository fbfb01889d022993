#pragma once

#include <QtPlugin>

class QByteArray;

namespace Connectivity {

// Receives the outcome of a request, on the requests worker's thread.
class IConnectivityResponse
{
public:
    virtual ~IConnectivityResponse() = default;
    virtual void setResult(bool success, const QByteArray &body) = 0;
};

} // namespace Connectivity

Q_DECLARE_INTERFACE(Connectivity::IConnectivityResponse, "IConnectivityResponse")
