#pragma once

#include <QObject>

namespace Models {
class SettingsModel;
class TaskModel;
} // namespace Models

namespace Platform {
class ISleepWatcher;
}

namespace Services {

class INotificationService;

// Sleep is a pause: where the user wants it, a run pauses as the computer goes to sleep and
// stays paused when it wakes, and the user is told why. The countdown's clock counts through a
// sleep, so without this the sleep would count as focused time.
class SleepPauser : public QObject
{
    Q_OBJECT

public:
    SleepPauser(Platform::ISleepWatcher &watcher, Models::TaskModel &taskModel,
        Models::SettingsModel &settings, INotificationService &notificationService,
        QObject *parent = nullptr);
    ~SleepPauser() override;

private:
    void onSleepingChanged(bool sleeping);

    Models::TaskModel &taskModel;
    Models::SettingsModel &settings;
    INotificationService &notificationService;
    // Only a pause of our own making is announced at the wake.
    bool pausedForSleep = false;
};

} // namespace Services
