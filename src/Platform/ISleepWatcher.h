#pragma once

#include <QObject>

namespace Platform {

// Tells when the computer is about to sleep and when it has woken up.
class ISleepWatcher : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // True just before the computer sleeps, false once it has woken.
    void sleepingChanged(bool sleeping);
};

} // namespace Platform
