#include "CanberraWorker.h"

#include <QtDebug>

#include <canberra.h>

namespace Platform {

CanberraWorker::CanberraWorker(QObject *parent)
    : Common::Worker(parent)
{ }

CanberraWorker::~CanberraWorker()
{
    if (context != nullptr) {
        ca_context_destroy(context);
    }
}

void CanberraWorker::enqueue(const QString &eventId)
{
    {
        std::lock_guard<std::mutex> locker(mutex);
        pending.append(eventId);
    }
    wake.notify_one();
}

void CanberraWorker::cancelRequested()
{
    // Under the lock, so the wake-up cannot fall between the run loop's check and its wait.
    std::lock_guard<std::mutex> locker(mutex);
    wake.notify_all();
}

void CanberraWorker::run()
{
    for (;;) {
        QString eventId;
        {
            std::unique_lock<std::mutex> locker(mutex);
            wake.wait(locker, [this] { return isCancelled() || !pending.isEmpty(); });
            if (isCancelled()) {
                return;
            }
            eventId = pending.takeFirst();
        }
        play(eventId);
    }
}

bool CanberraWorker::open()
{
    if (context != nullptr) {
        return true;
    }
    if (openFailed) {
        return false;
    }
    int result = ca_context_create(&context);
    if (result == CA_SUCCESS) {
        result = ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Tamarune",
            CA_PROP_APPLICATION_ID, "org.tamarune.Tamarune", CA_PROP_APPLICATION_ICON_NAME,
            "tamarune", nullptr);
    }
    if (result == CA_SUCCESS) {
        result = ca_context_open(context);
    }
    if (result != CA_SUCCESS) {
        qWarning() << "No sound: the sound system cannot be opened:" << ca_strerror(result);
        if (context != nullptr) {
            ca_context_destroy(context);
            context = nullptr;
        }
        openFailed = true;
        return false;
    }
    return true;
}

void CanberraWorker::play(const QString &eventId)
{
    if (!open()) {
        return;
    }
    const QByteArray id = eventId.toUtf8();
    // Returns once the sound has started; it plays on while the next one waits here.
    const int result = ca_context_play(context, ++lastSoundId, CA_PROP_EVENT_ID, id.constData(),
        CA_PROP_MEDIA_ROLE, "event", nullptr);
    if (result != CA_SUCCESS) {
        qWarning() << "Sound" << eventId << "not played:" << ca_strerror(result);
    }
}

} // namespace Platform
