#pragma once

#include "INotificationService.h"

#include <QObject>
#include <QString>

class QWindow;

namespace Models {
class SettingsModel;
class TaskModel;
} // namespace Models

namespace Platform {
class ITaskbarProgress;
}

namespace Services {

// Tells the desktop how a run goes: the progress on the dock entry and in the tray, the time left
// in the tray's tooltip, a message at each quarter and when the time is up, and then the window
// asking for attention. A break shows its progress alike and has its own message at the end.
// Also brings up the pending TODO entries when the reminder calls.
class RunAnnouncer : public QObject
{
    Q_OBJECT

public:
    // The dock progress may be null where the desktop offers none.
    RunAnnouncer(Models::TaskModel &taskModel, INotificationService &notificationService,
        Models::SettingsModel &settings, Platform::ITaskbarProgress *dockProgress,
        QObject *parent = nullptr);
    ~RunAnnouncer() override;

    void setDockWindow(QWindow *window);

public slots:
    void remindOfPendingTodos(int count);

private:
    void onStarted();
    void onTicked(double progress, int elapsedMillis);
    void onTimeIsUp();
    void onFinished();
    void onCancelled();
    void onReset();
    void onRestored();
    void onBreakStarted();
    void onBreakEnded(bool breakIsOver);

    void startShowing();
    void announceEnd(
        const QString &title, const QString &message, INotificationService::MessageKind kind);
    void showDockProgress();
    void hideDockProgress();
    void setDockProgress(double value);
    void announceProgress(double percentPassed, int elapsedMillis);
    void updateRunStatus();

    Models::TaskModel &taskModel;
    INotificationService &notificationService;
    Models::SettingsModel &settings;
    Platform::ITaskbarProgress *dockProgress = nullptr;
    int progressMessagesShown = 0;
    // The tooltip changes with the minute; the tray is told only then.
    QString runStatusToolTip;
    bool runStatusUnderWay = false;
    // The run's end is announced in two steps, the message before the countdown's own end.
    bool timeWasUp = false;
};

} // namespace Services
