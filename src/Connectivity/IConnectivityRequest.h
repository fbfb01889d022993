#pragma once

#include <QString>
#include <QtPlugin>

namespace Connectivity {

class IConnectivityResponse;

// One GET that the requests worker performs.
class IConnectivityRequest
{
public:
    enum Flag
    {
        PlainRequest = 1,
        NoCache = 2,
        // Tried once already: the outcome is delivered whatever it is.
        Retried = 4,
    };

    virtual ~IConnectivityRequest() = default;
    virtual QString getResourceURL() const = 0;
    virtual int getFlags() const = 0;
    virtual IConnectivityResponse *getResponse() = 0;
    virtual void addFlags(int flags) = 0;
};

} // namespace Connectivity

Q_DECLARE_INTERFACE(Connectivity::IConnectivityRequest, "IConnectivityRequest")
