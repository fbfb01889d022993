#include "TasksController.h"

#include "Common/IClock.h"
#include "Common/ITimer.h"
#include "Models/SettingsModel.h"
#include "Models/TaskModel.h"
#include "Models/TasksListModel.h"

#include <QtDebug>

namespace Models {

namespace {
// One hour.
constexpr int reevaluationIntervalMs = 3600000;
} // namespace

TasksController::TasksController(TasksListModel &list, TaskModel &taskModel,
    SettingsModel &settingsModel, Common::IClock &clock, QObject *parent)
    : QObject(parent)
    , list(list)
    , taskModel(taskModel)
    , settingsModel(settingsModel)
    , reminderTimer(clock.createTimer(this))
    , reevaluationTimer(clock.createTimer(this))
{
    connect(&taskModel, &TaskModel::taskFinished, this, &TasksController::onTaskFinished);
    connect(&taskModel, &TaskModel::taskStarted, this, &TasksController::onTaskStarted);
    connect(&taskModel, &TaskModel::taskCancelled, this, &TasksController::onTaskCancelled);
    connect(&taskModel, &TaskModel::taskRestored, this, &TasksController::onTaskRestored);
    connect(&list, &TasksListModel::todoTaskChosen, this, &TasksController::onTodoTaskChosen);
    connect(&list, &TasksListModel::taskMarkedDone, this, &TasksController::onTaskMarkedDone);
    connect(&list, &TasksListModel::todoTaskAdded, this, [this] { startReminderTimer(false); });
    connect(reminderTimer, &Common::ITimer::timeout, this, &TasksController::onPendingTodoReminder);
    connect(reevaluationTimer, &Common::ITimer::timeout, this, &TasksController::onReevaluation);
    connect(&settingsModel, &SettingsModel::settingsSaved, this, &TasksController::onSettingsSaved);
}

TasksController::~TasksController() = default;

void TasksController::initialize()
{
    qDebug() << "#";
    startReminderTimer(false);
    startReevaluationTimer();
}

void TasksController::onTodoTaskChosen(const TaskItem &task)
{
    taskModel.setTaskToStart(task);
}

void TasksController::onTaskMarkedDone(int id, const QString &description)
{
    // Resets the countdown only when the finished entry is the one set up to start and no run is
    // under way.
    if (taskModel.getTaskDescription() == description && taskModel.getTodoTaskID() == id
        && !taskModel.getInProgress()) {
        qDebug() << "This task is active task in TaskModel";
        taskModel.reset();
    }
}

void TasksController::onTaskStarted()
{
    qInfo() << "on task started";
    // No reminder while a run is under way.
    reminderTimer->stop();
    list.updateTodoTaskCategory(TaskCategory::Todo, TaskCategory::TodoInProgress,
        taskModel.getTodoTaskID(), taskModel.getTaskDescription());
}

void TasksController::onTaskFinished()
{
    qInfo() << "on task finished";
    const TaskItemPtr lastTask = taskModel.getLastTask();
    // lastTask may be null; then -1 and an empty description are passed.
    list.updateTodoTaskCategory(TaskCategory::TodoInProgress, TaskCategory::Removed,
        lastTask ? lastTask->id : -1, lastTask ? lastTask->description : QString());
    list.addTask(lastTask);
    // Read after addTask; an undo of a Stop uses it to withdraw this record.
    lastRecordId = lastTask ? lastTask->id : -1;
    if (lastTask) {
        emit recordAdded(*lastTask);
    }
    // Restarted so the next reminder comes a full interval after the finish.
    startReminderTimer(true);
}

void TasksController::onTaskCancelled()
{
    qInfo() << "on task cancelled";
    const TaskItemPtr lastTask = taskModel.getLastTask();
    list.updateTodoTaskCategory(TaskCategory::TodoInProgress, TaskCategory::Todo,
        lastTask ? lastTask->id : -1, lastTask ? lastTask->description : QString());
    startReminderTimer(false);
}

void TasksController::onTaskRestored(bool wasStopped)
{
    qInfo() << "on task restored, was stopped:" << wasStopped;
    if (!wasStopped) {
        // A cancelled run left its TODO entry waiting: it is under way again as at a start.
        onTaskStarted();
        return;
    }
    reminderTimer->stop();
    // Cleared first, so a later undo cannot withdraw the same record twice.
    const int recordId = lastRecordId;
    lastRecordId = -1;
    if (recordId != -1 && list.withdrawRecord(recordId)) {
        emit recordWithdrawn(recordId);
    }
    list.updateTodoTaskCategory(TaskCategory::Removed, TaskCategory::TodoInProgress,
        taskModel.getTodoTaskID(), taskModel.getTaskDescription());
}

void TasksController::startReminderTimer(bool restart)
{
    qDebug() << "restart:" << restart;
    // Without restart, a running reminder keeps its phase.
    if (restart || !reminderTimer->isActive()) {
        reminderTimer->setInterval(settingsModel.getTodoReminderIntervalMs());
        reminderTimer->setTimerType(Qt::VeryCoarseTimer);
        reminderTimer->start();
    } else {
        qDebug() << "Timer is already running";
    }
}

void TasksController::onPendingTodoReminder()
{
    qDebug() << "#";
    emit pendingTodoReminder(list.retrievePendingTasksCount());
}

void TasksController::onSettingsSaved()
{
    qDebug() << "#";
    if (reminderTimer->isActive()) {
        qDebug() << "Current interval is" << reminderTimer->interval();
        // An unchanged interval leaves the running reminder as it is.
        if (reminderTimer->interval() == settingsModel.getTodoReminderIntervalMs()) {
            return;
        }
        startReminderTimer(true);
    } else {
        startReminderTimer(false);
    }
}

void TasksController::startReevaluationTimer()
{
    qDebug() << "#";
    reevaluationTimer->setInterval(reevaluationIntervalMs);
    reevaluationTimer->setTimerType(Qt::VeryCoarseTimer);
    reevaluationTimer->start();
}

void TasksController::onReevaluation()
{
    qInfo() << "#";
    // Re-filing by age is needed as time passes, e.g. Today's records becoming Yesterday's.
    list.reevaluate();
    emit revaluated();
}

} // namespace Models
