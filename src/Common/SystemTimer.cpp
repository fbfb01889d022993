/*
 * Relays the wrapped QTimer's timeout as the ITimer signal.
 */
#include "SystemTimer.h"

namespace Common {

SystemTimer::SystemTimer(QObject *parent)
    : ITimer(parent)
{
    connect(&timer, &QTimer::timeout, this, &ITimer::timeout);
}

} // namespace Common
