/*
 * Listens to the task model's run and break signals and turns them into tray, dock and message
 * updates. A start, a restore and a break start all pass through startShowing(); ticks move the
 * progress and may send a quarter message; the end of the time sends a message and sets timeWasUp,
 * so that the following finish also flashes the window. The tooltip and the stop and cancel menu
 * state are recomputed from the model on each change but passed on only when they differ. The dock
 * progress is optional, and every use of it checks for null.
 */
#include "RunAnnouncer.h"

#include "Models/SettingsModel.h"
#include "Models/TaskModel.h"
#include "Models/TimeFormat.h"
#include "Platform/ITaskbarProgress.h"
#include "Services/INotificationService.h"
#include "Services/TrayToolTip.h"

#include <QtDebug>

namespace Services {

namespace {
// At most three quarter messages per run: at 25, 50 and 75 percent passed.
constexpr int progressMessages = 3;
// One minute; see announceProgress() for what falls inside it.
constexpr int minNotifyElapsedMillis = 60000;
} // namespace

RunAnnouncer::RunAnnouncer(Models::TaskModel &taskModel, INotificationService &notificationService,
    Models::SettingsModel &settings, Platform::ITaskbarProgress *dockProgress, QObject *parent)
    : QObject(parent)
    , taskModel(taskModel)
    , notificationService(notificationService)
    , settings(settings)
    , dockProgress(dockProgress)
{
    using Models::TaskModel;
    connect(&taskModel, &TaskModel::taskStarted, this, &RunAnnouncer::onStarted);
    connect(&taskModel, &TaskModel::runTicked, this, &RunAnnouncer::onTicked);
    connect(&taskModel, &TaskModel::timeIsUp, this, &RunAnnouncer::onTimeIsUp);
    connect(&taskModel, &TaskModel::taskFinished, this, &RunAnnouncer::onFinished);
    connect(&taskModel, &TaskModel::taskCancelled, this, &RunAnnouncer::onCancelled);
    connect(&taskModel, &TaskModel::taskReset, this, &RunAnnouncer::onReset);
    connect(&taskModel, &TaskModel::taskRestored, this, &RunAnnouncer::onRestored);
    connect(&taskModel, &TaskModel::breakStarted, this, &RunAnnouncer::onBreakStarted);
    connect(&taskModel, &TaskModel::breakEnded, this, &RunAnnouncer::onBreakEnded);
    // Only a warning: every dock call below checks for null, so the rest still works.
    if (dockProgress == nullptr) {
        qWarning() << "The desktop offers no dock progress";
    }
}

RunAnnouncer::~RunAnnouncer() = default;

void RunAnnouncer::setDockWindow(QWindow *window)
{
    // With no dock progress the window is ignored.
    if (dockProgress != nullptr) {
        dockProgress->setWindow(window);
    }
}

void RunAnnouncer::onStarted()
{
    // Only a fresh start resets the count; a restore keeps it.
    progressMessagesShown = 0;
    startShowing();
}

// A run or a break begins, or a run comes back: its progress shows in the tray and on the dock.
void RunAnnouncer::startShowing()
{
    timeWasUp = false;
    // With the tray icon setting off, the tray shows no run progress for this interval.
    notificationService.startInterval(settings.getShowTrayIcon());
    showDockProgress();
    updateRunStatus();
}

void RunAnnouncer::onTicked(double progress, int elapsedMillis)
{
    // The progress is the share left: 70 left gives 30 passed.
    setDockProgress(progress);
    notificationService.setProgress(progress);
    // A break gets no quarter messages, only its own message at the end.
    if (!taskModel.getIsBreak()) {
        announceProgress(100.0 - progress, elapsedMillis);
    }
    // Called on every tick, but the tray only hears of it when the text or state changed.
    updateRunStatus();
}

void RunAnnouncer::onTimeIsUp()
{
    // Read by onFinished(), which then asks for the window to be seen.
    timeWasUp = true;
    announceEnd(tr("Time is up!"), taskModel.getEffectiveDescription(),
        INotificationService::MessageKind::TimeIsUp);
}

// The time has run out: the progress shows empty, and the message says so.
void RunAnnouncer::announceEnd(
    const QString &title, const QString &message, INotificationService::MessageKind kind)
{
    // Zero shows the countdown as empty on the dock and in the tray.
    setDockProgress(0);
    notificationService.setProgress(0);
    notificationService.sendNotification(title, message, kind);
}

void RunAnnouncer::onFinished()
{
    hideDockProgress();
    updateRunStatus();
    notificationService.endInterval();
    // A run stopped before its time was up ends without flashing the window.
    if (timeWasUp) {
        timeWasUp = false;
        notificationService.flashWindow();
    }
}

void RunAnnouncer::onCancelled()
{
    notificationService.endInterval();
    // The reset puts the idle disc up at once instead of keeping the finished one for a while.
    notificationService.reset();
    hideDockProgress();
    updateRunStatus();
}

void RunAnnouncer::updateRunStatus()
{
    const bool underWay = taskModel.getInProgress();
    // During a break the tooltip names the break rather than the task.
    const QString toolTip = TrayToolTip::text(underWay, taskModel.getMillisLeft(),
        taskModel.getIsBreak() ? tr("Break") : taskModel.getEffectiveDescription());
    // Nothing changed, so the tray is not touched.
    if (toolTip == runStatusToolTip && underWay == runStatusUnderWay) {
        return;
    }
    runStatusToolTip = toolTip;
    runStatusUnderWay = underWay;
    notificationService.setRunStatus(toolTip, underWay);
}

void RunAnnouncer::onReset()
{
    // Only the tray goes back to idle; the dock and the tooltip are left as they were.
    notificationService.reset();
}

// The run goes on where it was: the quarters already announced are not announced again.
void RunAnnouncer::onRestored()
{
    startShowing();
    // The progress is set from the model at once, since startShowing() has just put up a full
    // disc.
    notificationService.setProgress(taskModel.getProgress());
    setDockProgress(taskModel.getProgress());
}

void RunAnnouncer::onBreakStarted()
{
    startShowing();
}

void RunAnnouncer::onBreakEnded(bool breakIsOver)
{
    // False means the break ended early, and it is handled as a cancelled run.
    if (!breakIsOver) {
        onCancelled();
        return;
    }
    // The message has no body, only the title.
    announceEnd(tr("Break is over"), QString(), INotificationService::MessageKind::BreakOver);
    // Ends as a run whose time is up does: the window asks to be seen.
    timeWasUp = true;
    // Hides the dock progress, ends the tray interval and, through timeWasUp, flashes the window.
    onFinished();
}

void RunAnnouncer::showDockProgress()
{
    qDebug() << "#";
    if (dockProgress == nullptr) {
        return;
    }
    if (settings.getShowTaskBarProgress()) {
        qDebug() << "Showing the run's progress on the dock entry";
        // Full before it shows: a dock announces every change, and should not flash the
        // previous run's empty bar first.
        dockProgress->setRange(0, 100);
        dockProgress->setValue(100);
        dockProgress->setVisible(true);
    } else {
        qInfo() << "Taskbar progress is turned off";
    }
}

void RunAnnouncer::hideDockProgress()
{
    qDebug() << "#";
    if (dockProgress != nullptr) {
        qDebug() << "Hiding the run's progress on the dock entry";
        dockProgress->setVisible(false);
    }
}

void RunAnnouncer::setDockProgress(double value)
{
    if (dockProgress == nullptr) {
        return;
    }
    qDebug() << value;
    // The dock takes whole numbers, so the value is truncated: 42.9 shows as 42.
    dockProgress->setValue(int(value));
}

void RunAnnouncer::announceProgress(double percentPassed, int elapsedMillis)
{
    if (!settings.getShowProgressNotifications()) {
        return;
    }
    // Once three messages are counted, no more come in this run.
    if (progressMessagesShown >= progressMessages) {
        return;
    }
    // Which quarter has been reached: 30 passed gives int(1.2) = 1, so after none shown one is
    // due. Each tick advances the count by one at most, so a jump from 20 to 55 passed yields the
    // first message now and the second on the next tick.
    if (int(percentPassed / 25) <= progressMessagesShown) {
        return;
    }
    progressMessagesShown++;
    // Messages that fall due within the first minute would crowd each other; the halfway one
    // is still worth showing.
    if (elapsedMillis < minNotifyElapsedMillis && progressMessagesShown != 2) {
        qInfo() << "Silencing notification on" << elapsedMillis << "millis";
        return;
    }
    qDebug() << "Notification at" << elapsedMillis << "millis";
    notificationService.sendNotification(
        tr("%1 have passed").arg(Models::formatTimeLeft(elapsedMillis)),
        taskModel.getEffectiveDescription(), INotificationService::MessageKind::Progress);
}

void RunAnnouncer::remindOfPendingTodos(int count)
{
    // With no pending tasks there is nothing to remind of.
    if (count == 0) {
        qDebug() << "No todo tasks found.";
        return;
    }
    // Index 0 is taken as the reminder being off; any higher index sends the message.
    if (settings.getTodoReminderSelectedIndex() > 0) {
        notificationService.sendNotification(tr("%1 TODO tasks are pending").arg(count),
            tr("Would you like to start some?"), INotificationService::MessageKind::Reminder);
    } else {
        qDebug() << "Reminder setting is OFF. Exiting...";
    }
}

} // namespace Services
