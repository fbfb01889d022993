#pragma once

#include "IClock.h"

namespace Common {

class SystemClock : public IClock
{
public:
    qint64 monotonicMillis() const override;
    QDateTime now() const override;
};

} // namespace Common
