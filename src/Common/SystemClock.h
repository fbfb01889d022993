#pragma once

#include "IClock.h"

namespace Common {

class SystemClock : public IClock
{
public:
    qint64 monotonicMillis() const override;
    QDateTime now() const override;
    ITimer *createTimer(QObject *parent) override;

    // Without TZ, the C library looks at /etc/localtime again at every local-time conversion,
    // a file-system call each time; loading a month of records makes tens of thousands of
    // them. Naming the same zone file once lets it read the file a single time. A change of the
    // system's zone then takes effect at the next start. Call before any thread starts.
    static void cacheLocalTimeZone();
};

} // namespace Common
