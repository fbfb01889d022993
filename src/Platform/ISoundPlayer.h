#pragma once

class QString;

namespace Platform {

// Event sounds of the freedesktop sound theme, played through the desktop's sound server.
class ISoundPlayer
{
public:
    virtual ~ISoundPlayer() = default;

    // Starts the sound of the event ("complete") and returns at once; a desktop without sound
    // plays nothing.
    virtual void play(const QString &eventId) = 0;
};

} // namespace Platform
