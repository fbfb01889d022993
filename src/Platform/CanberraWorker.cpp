#include "CanberraWorker.h"

#include <QtDebug>

#include <canberra.h>
#include <dlfcn.h>

namespace Platform {

namespace {
// ALSA's error handler, as asoundlib.h declares it; the library is looked up at run time, so the
// build needs no ALSA headers.
using AlsaErrorHandler = void (*)(const char *, int, const char *, int, const char *, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);

void ignoreAlsaError(const char *, int, const char *, int, const char *, ...) { }

// Where there is no sound card, ALSA prints every failed step of opening its default device on
// the terminal, some ten lines per sound; the log's one line says it instead. libcanberra plays
// through ALSA where it has no PulseAudio driver of its own.
void quietenAlsa()
{
    void *alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (alsa == nullptr) {
        return;
    }
    auto setHandler
        = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler != nullptr) {
        setHandler(&ignoreAlsaError);
    }
    // Kept loaded: the handler stays set for as long as libcanberra may use ALSA.
}
} // namespace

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
    quietenAlsa();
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
