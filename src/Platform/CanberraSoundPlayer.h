#pragma once

#include "Common/WorkerHandle.h"
#include "Platform/ISoundPlayer.h"

namespace Platform {

// Plays event sounds through libcanberra, on a worker thread of its own: connecting to the sound
// server and reading the theme's file can take a while, and the window never waits for it. The
// thread starts with the first sound, so a run that never ends costs nothing.
class CanberraSoundPlayer : public ISoundPlayer
{
public:
    CanberraSoundPlayer();
    ~CanberraSoundPlayer() override;

    CanberraSoundPlayer(const CanberraSoundPlayer &) = delete;
    CanberraSoundPlayer &operator=(const CanberraSoundPlayer &) = delete;

    void play(const QString &eventId) override;

private:
    Common::WorkerHandle worker;
};

} // namespace Platform
