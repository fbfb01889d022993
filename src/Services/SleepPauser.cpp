/*
 * Pauses a run when the sleep watcher reports that the computer is going to sleep, but only if the
 * setting allows it and a run, not a break, is going and not already paused. Whether the pause
 * actually took effect is remembered. At the wake the run is not resumed; if the pause was this
 * class's own and the run is still paused, a message tells the user why.
 */
#include "SleepPauser.h"

#include "Models/SettingsModel.h"
#include "Models/TaskModel.h"
#include "Platform/ISleepWatcher.h"
#include "Services/INotificationService.h"

#include <QtDebug>

namespace Services {

SleepPauser::SleepPauser(Platform::ISleepWatcher &watcher, Models::TaskModel &taskModel,
    Models::SettingsModel &settings, INotificationService &notificationService, QObject *parent)
    : QObject(parent)
    , taskModel(taskModel)
    , settings(settings)
    , notificationService(notificationService)
{
    connect(
        &watcher, &Platform::ISleepWatcher::sleepingChanged, this, &SleepPauser::onSleepingChanged);
}

SleepPauser::~SleepPauser() = default;

void SleepPauser::onSleepingChanged(bool sleeping)
{
    if (sleeping) {
        // A break goes on: time asleep is time away from the task all the same.
        if (!settings.getPauseWhileAsleep() || !taskModel.getInProgress() || taskModel.getPaused()
            || taskModel.getIsBreak()) {
            return;
        }
        qInfo() << "Pausing the run while the computer sleeps";
        taskModel.pause();
        // Read back from the model, so a pause that did not take effect is not announced later.
        pausedForSleep = taskModel.getPaused();
        return;
    }
    // Wakes after a pause by the user, or with no pause at all, say nothing.
    if (!pausedForSleep) {
        return;
    }
    // Cleared before the check, so a second wake report does not repeat the message.
    pausedForSleep = false;
    // A run that is no longer paused at the wake gets no message.
    if (taskModel.getPaused()) {
        notificationService.sendNotification(tr("Paused while the computer slept"),
            taskModel.getEffectiveDescription(), INotificationService::MessageKind::Progress);
    }
}

} // namespace Services
