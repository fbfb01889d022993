#include "TasksListModel.h"

#include "Common/IClock.h"
#include "Common/ISystemEnvironment.h"
#include "Common/ITimer.h"
#include "Models/SettingsModel.h"
#include "Models/TaskModel.h"
#include "Models/TimeFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QtDebug>

namespace Models {

using Models::TaskCategory;

namespace {
constexpr int reevaluationIntervalMs = 3600000;
constexpr int markedDoneMillis = 1000;
// A row shows at most this much of a description; laying out megabytes of text (a hostile or
// damaged file) would freeze the window. The record keeps the whole text.
constexpr int shownDescriptionLength = 300;
const QString tasksKey = QStringLiteral("tasks");

QString categoryName(CategoryID category)
{
    return QLatin1String(QMetaEnum::fromType<TaskCategory::CategoryID>().valueToKey(category));
}
} // namespace

TasksListModel::TasksListModel(Common::ISystemEnvironment &environment, TaskModel &taskModel,
    SettingsModel &settingsModel, Common::IClock &clock)
    : QAbstractListModel(nullptr)
    , Common::DelayedActionEntity(clock.createTimer(this), 1000, 2)
    , tasksConfig(environment.path({ QStringLiteral("tasks.json") }),
          environment.getIsInMemoryOnly(), environment.getSaveStatus())
    , reminderTimer(clock.createTimer(this))
    , reevaluationTimer(clock.createTimer(this))
    , settingsModel(settingsModel)
    , taskModel(taskModel)
    , clock(clock)
{
    connect(&taskModel, &TaskModel::taskFinished, this, &TasksListModel::onTaskFinished);
    connect(&taskModel, &TaskModel::taskStarted, this, &TasksListModel::onTaskStarted);
    connect(&taskModel, &TaskModel::taskCancelled, this, &TasksListModel::onTaskCancelled);
    connect(reminderTimer, &Common::ITimer::timeout, this, &TasksListModel::onPendingTodoReminder);
    connect(reevaluationTimer, &Common::ITimer::timeout, this, &TasksListModel::onReevaluation);
    connect(&settingsModel, &SettingsModel::settingsSaved, this, &TasksListModel::onSettingsSaved);
}

TasksListModel::~TasksListModel()
{
    flushPendingAction();
}

int TasksListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant TasksListModel::data(const QModelIndex &index, int role) const
{
    const TaskItem *record = index.isValid() ? recordAt(index.row()) : nullptr;
    if (record == nullptr) {
        return {};
    }
    switch (role) {
    case DescriptionRole:
        return shownDescription(record->description);
    case DurationRole:
        return formatDuration(record->timeSpent);
    default:
        return {};
    }
}

QHash<int, QByteArray> TasksListModel::roleNames() const
{
    return { { DescriptionRole, "description" }, { DurationRole, "duration" } };
}

const TaskItem *TasksListModel::recordAt(int row) const
{
    return (row >= 0 && size_t(row) < rows.size()) ? rows[size_t(row)].get() : nullptr;
}

void TasksListModel::initialize()
{
    qDebug() << "#";
    load();
    startReminderTimer(false);
    startReevaluationTimer();
}

void TasksListModel::load()
{
    qDebug() << "#";
    const QJsonDocument document = tasksConfig.readConfig();
    // A document of another shape, perhaps an older form restored from a backup or edited by
    // hand, loads as an empty list; the first change would then replace it for good.
    if (!document.isObject()) {
        qWarning() << "Json document is not an object";
        if (!document.isNull()) {
            tasksConfig.keepAside("unexpected");
        }
        return;
    }
    const QJsonObject object = document.object();
    if (!object.contains(tasksKey)) {
        qWarning() << "There's no tasks key in json";
        if (!object.isEmpty()) {
            tasksConfig.keepAside("unexpected");
        }
        return;
    }
    const QJsonValue tasks = object.value(tasksKey);
    if (!tasks.isArray()) {
        qWarning() << "tasks array object is not an array";
        tasksConfig.keepAside("unexpected");
        return;
    }
    if (!parseTaskArray(tasks.toArray())) {
        tasksConfig.keepAside("partly unexpected");
    }
}

namespace {
// Whether a stored record comes back whole from its parsed form: the next save writes only
// what the record holds.
bool loadsWhole(const QJsonObject &stored, const TaskItem &task)
{
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (it.key() == QLatin1String("description")) {
            continue;
        }
        if (it.key() == QLatin1String("time_spent")) {
            if (!it.value().isDouble() || it.value().toDouble() != double(task.timeSpent)) {
                return false;
            }
        } else if (it.key() == QLatin1String("start_time")) {
            // An empty start time is how a record without one is written.
            const bool emptyAsWritten = it.value().toString().isEmpty() && it.value().isString();
            if (!task.startTime.isValid() && !emptyAsWritten) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}
} // namespace

bool TasksListModel::parseTaskArray(const QJsonArray &tasks)
{
    qDebug() << tasks.size() << "item(s)";
    const QDateTime now = clock.now();
    std::vector<TaskItemPtr> loaded;
    loaded.reserve(size_t(tasks.size()));
    bool whole = true;

    for (const QJsonValue &value : tasks) {
        TaskItemPtr task = taskItemFromJson(value);
        if (!task) {
            whole = false;
            continue;
        }
        whole = whole && loadsWhole(value.toObject(), *task);
        task->category = categoryForStartTime(task->startTime, now);
        if (task->category == TaskCategory::VeryOld) {
            qInfo() << "Skipping task created at"
                    << value.toObject().value(QStringLiteral("start_time"));
            continue;
        }
        task->id = nextTaskId++;
        loaded.push_back(std::move(task));
    }

    beginResetModel();
    rows.swap(loaded);
    endResetModel();
    return whole;
}

bool TasksListModel::save()
{
    qDebug() << "#";
    QJsonArray tasks;
    for (const TaskItemPtr &task : rows) {
        if (task->category != TaskCategory::Removed) {
            tasks.append(taskItemToJson(*task));
        }
    }
    // A failed write is reported by the store; the next change tries again.
    return tasksConfig.writeConfig(QJsonDocument(QJsonObject { { tasksKey, tasks } }));
}

void TasksListModel::addTask(const TaskItemPtr &task)
{
    if (!task) {
        qWarning() << "Failed to add null task";
        return;
    }
    const int row = int(rows.size());
    qInfo() << "[" << row << "] <-" << task->description << categoryName(task->category)
            << task->timeSpent;
    beginInsertRows(QModelIndex(), row, row);
    task->id = nextTaskId++;
    rows.push_back(task);
    justChanged();
    endInsertRows();
}

int TasksListModel::addTodoTask(const QString &description)
{
    qDebug() << "#";
    auto task = std::make_shared<TaskItem>();
    task->description = description;
    task->timeSpent = 0;
    task->category = TaskCategory::Todo;
    task->startTime = todoStartTime();
    addTask(task);
    startReminderTimer(false);
    return task->id;
}

bool TasksListModel::isValidRow(quint64 row) const
{
    if (row < rows.size()) {
        return true;
    }
    qWarning() << "Invalid index:" << row;
    return false;
}

void TasksListModel::rowChanged(int row)
{
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

TaskItem *TasksListModel::todoAt(quint64 row) const
{
    if (!isValidRow(row)) {
        return nullptr;
    }
    TaskItem *task = rows[row].get();
    if (task->category != TaskCategory::Todo) {
        qWarning() << "Task is not a TODO task";
        return nullptr;
    }
    return task;
}

bool TasksListModel::startTodoTask(quint64 row)
{
    qInfo() << row;
    const TaskItem *task = todoAt(row);
    if (task == nullptr) {
        return false;
    }
    taskModel.setTaskToStart(*task);
    return true;
}

bool TasksListModel::removeTodoTask(quint64 row)
{
    qInfo() << row;
    TaskItem *task = todoAt(row);
    if (task == nullptr) {
        return false;
    }
    task->category = TaskCategory::Removed;
    rowChanged(int(row));
    justChanged();
    return true;
}

bool TasksListModel::markDone(quint64 row)
{
    qInfo() << row;
    if (!isValidRow(row)) {
        return false;
    }
    const TaskItemPtr &task = rows[row];
    task->category = TaskCategory::Today;
    task->timeSpent = markedDoneMillis;
    task->startTime = clock.now();
    justChanged();
    rowChanged(int(row));

    if (taskModel.getTaskDescription() == task->description && taskModel.getTodoTaskID() == task->id
        && !taskModel.getInProgress()) {
        qDebug() << "This task is active task in TaskModel";
        taskModel.reset();
    }
    return true;
}

void TasksListModel::updateTodoTaskCategory(
    CategoryID from, CategoryID to, int id, const QString &description)
{
    qInfo() << "[" << id << "]" << categoryName(from) << "->" << categoryName(to);
    if (id == -1) {
        qInfo() << "Started task is not a TODO task";
        return;
    }
    for (size_t row = 0; row < rows.size(); ++row) {
        const TaskItemPtr &task = rows[row];
        if (task->id != id || task->description != description) {
            continue;
        }
        if (task->category == from) {
            task->category = to;
            rowChanged(int(row));
            justChanged();
            qInfo() << "Updated task" << id << "category to" << categoryName(to);
            return;
        }
        qWarning() << "Found task with ID" << id << "but with category"
                   << categoryName(task->category);
    }
    qInfo() << "Task with ID" << id << "and category" << categoryName(from) << "not found";
}

int TasksListModel::retrievePendingTasksCount() const
{
    const auto count = std::count_if(rows.cbegin(), rows.cend(),
        [](const TaskItemPtr &task) { return task->category == TaskCategory::Todo; });
    qDebug() << "Pending TODO tasks count:" << count;
    return int(count);
}

void TasksListModel::onTaskStarted()
{
    qInfo() << "on task started";
    reminderTimer->stop();
    updateTodoTaskCategory(TaskCategory::Todo, TaskCategory::TodoInProgress,
        taskModel.getTodoTaskID(), taskModel.getTaskDescription());
}

void TasksListModel::onTaskFinished()
{
    qInfo() << "on task finished";
    const TaskItemPtr lastTask = taskModel.getLastTask();
    updateTodoTaskCategory(TaskCategory::TodoInProgress, TaskCategory::Removed,
        lastTask ? lastTask->id : -1, lastTask ? lastTask->description : QString());
    addTask(lastTask);
    startReminderTimer(true);
}

void TasksListModel::onTaskCancelled()
{
    qInfo() << "on task cancelled";
    const TaskItemPtr lastTask = taskModel.getLastTask();
    updateTodoTaskCategory(TaskCategory::TodoInProgress, TaskCategory::Todo,
        lastTask ? lastTask->id : -1, lastTask ? lastTask->description : QString());
    startReminderTimer(false);
}

void TasksListModel::startReminderTimer(bool restart)
{
    qDebug() << "restart:" << restart;
    if (restart || !reminderTimer->isActive()) {
        reminderTimer->setInterval(settingsModel.getTodoReminderIntervalMs());
        reminderTimer->setTimerType(Qt::VeryCoarseTimer);
        reminderTimer->start();
    } else {
        qDebug() << "Timer is already running";
    }
}

void TasksListModel::onPendingTodoReminder()
{
    qDebug() << "#";
    taskModel.sendPendingReminder(retrievePendingTasksCount());
}

void TasksListModel::onSettingsSaved()
{
    qDebug() << "#";
    if (reminderTimer->isActive()) {
        qDebug() << "Current interval is" << reminderTimer->interval();
        if (reminderTimer->interval() == settingsModel.getTodoReminderIntervalMs()) {
            return;
        }
        startReminderTimer(true);
    } else {
        startReminderTimer(false);
    }
}

void TasksListModel::startReevaluationTimer()
{
    qDebug() << "#";
    reevaluationTimer->setInterval(reevaluationIntervalMs);
    reevaluationTimer->setTimerType(Qt::VeryCoarseTimer);
    reevaluationTimer->start();
}

void TasksListModel::onReevaluation()
{
    qInfo() << "#";
    if (rows.empty()) {
        qDebug() << "There're no tasks to reevaluate";
        emit revaluated();
        return;
    }

    const QDateTime now = clock.now();
    std::vector<TaskItemPtr> squeezed;
    squeezed.reserve(rows.size());
    bool anyChanges = false;
    for (const TaskItemPtr &task : rows) {
        if (task->category == TaskCategory::Removed) {
            continue;
        }
        const CategoryID category = categoryForStartTime(task->startTime, now);
        // A TODO entry whose run is under way keeps that state until the run ends.
        const bool running
            = task->category == TaskCategory::TodoInProgress && category == TaskCategory::Todo;
        if (category != task->category && !running) {
            task->category = category;
            anyChanges = true;
        }
        squeezed.push_back(task);
    }
    qInfo() << "Any changes:" << anyChanges;
    qInfo() << "Squeezed size:" << squeezed.size() << "Original size:" << rows.size();

    if (anyChanges || squeezed.size() != rows.size()) {
        beginResetModel();
        rows.swap(squeezed);
        endResetModel();
    }
    emit revaluated();
}

QString TasksListModel::shownDescription(const QString &description)
{
    if (description.size() <= shownDescriptionLength) {
        return description;
    }
    int length = shownDescriptionLength;
    // Never half of a character outside the basic plane.
    if (description.at(length - 1).isHighSurrogate()) {
        --length;
    }
    return description.left(length) + QChar(0x2026);
}

QString TasksListModel::formatDuration(int millis)
{
    return formatTimeLeft(millis);
}

void TasksListModel::doOnTimer()
{
    save();
}

} // namespace Models
