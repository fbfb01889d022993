#pragma once

#include <QObject>

namespace Common {
class IClock;
class ITimer;
} // namespace Common

namespace Models {

class SettingsModel;
class TaskModel;
class TasksListModel;
struct TaskItem;

// Ties the countdown to the task list: a TODO entry chosen in the list is prepared in the
// countdown and moves through its states with the run, a finished run becomes a record, pending
// TODO entries are brought up now and then, and every hour each record is filed again by age.
class TasksController : public QObject
{
    Q_OBJECT

public:
    TasksController(TasksListModel &list, TaskModel &taskModel, SettingsModel &settingsModel,
        Common::IClock &clock, QObject *parent = nullptr);
    ~TasksController() override;

    // Starts the reminder and the hourly re-evaluation.
    void initialize();

    const Common::ITimer &getReminderTimer() const { return *reminderTimer; }

signals:
    void revaluated();
    // The reminder's interval has passed; what to say, if anything, is the announcer's call.
    void pendingTodoReminder(int pendingCount);
    // A finished or stopped run has become a record in the list (and so in tasks.json); its id
    // is the list's.
    void recordAdded(const Models::TaskItem &record);
    // Undo has taken back the record of a stopped run, by the id recordAdded carried.
    void recordWithdrawn(int recordId);

public slots:
    void onTaskFinished();
    void onTaskStarted();
    void onTaskCancelled();
    void onTaskRestored(bool wasStopped);
    void onPendingTodoReminder();
    void onSettingsSaved();
    void onReevaluation();

private:
    void startReminderTimer(bool restart);
    void startReevaluationTimer();
    void onTodoTaskChosen(const TaskItem &task);
    void onTaskMarkedDone(int id, const QString &description);

    TasksListModel &list;
    TaskModel &taskModel;
    SettingsModel &settingsModel;
    // Both come from the clock and belong to this object.
    Common::ITimer *reminderTimer = nullptr;
    Common::ITimer *reevaluationTimer = nullptr;
    // The record the last Stop wrote, which Undo takes back.
    int lastRecordId = -1;
};

} // namespace Models
