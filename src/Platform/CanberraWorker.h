#pragma once

#include "Common/Worker.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>

struct ca_context;

namespace Platform {

// The thread behind CanberraSoundPlayer: owns the libcanberra context, opened with the first
// sound, and plays the sounds queued from the GUI thread one after another.
class CanberraWorker : public Common::Worker
{
    Q_OBJECT

public:
    explicit CanberraWorker(QObject *parent = nullptr);
    ~CanberraWorker() override;

    // Any thread.
    void enqueue(const QString &eventId);

protected:
    void run() override;
    void cancelRequested() override;

private:
    bool open();
    void play(const QString &eventId);

    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by mutex.
    QStringList pending;
    ca_context *context = nullptr;
    int lastSoundId = 0;
    bool openFailed = false;
};

} // namespace Platform
