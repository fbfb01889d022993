/*
 * Keeps every task record of the run in a vector of shared pointers and shows it as a flat list
 * with two roles. Saving is delayed: each change calls justChanged, and doOnTimer later writes the
 * whole vector through the store. Ids come from one counter that only grows, so they are not
 * reused within a run. Removing a row only marks it Removed, so row numbers stay put until
 * reevaluate drops those rows and files the rest again by age. Signals report chosen, added,
 * marked-done and removed entries to their listeners.
 */
#include "TasksListModel.h"

#include "Common/IClock.h"
#include "Models/TimeFormat.h"

#include <QMetaEnum>
#include <QtDebug>

namespace Models {

using Models::TaskCategory;

namespace {
// markDone writes this fixed second as the time spent, whatever the row held before.
constexpr int markedDoneMillis = 1000;
// A row shows at most this much of a description; laying out megabytes of text (a hostile or
// damaged file) would freeze the window. The record keeps the whole text.
constexpr int shownDescriptionLength = 300;

// The enum's key for log lines; valueToKey gives null for a value outside the enum, which logs as
// an empty name.
QString categoryName(CategoryID category)
{
    return QLatin1String(QMetaEnum::fromType<TaskCategory::CategoryID>().valueToKey(category));
}
} // namespace

TasksListModel::TasksListModel(Common::ISystemEnvironment &environment, Common::IClock &clock)
    : QAbstractListModel(nullptr)
    , Common::DelayedActionEntity(clock.createTimer(this), 1000, 2)
    , store(environment, clock)
    , clock(clock)
{ }

TasksListModel::~TasksListModel()
{
    // Runs a save that is still waiting before the rows go away, so the last burst of changes is
    // not lost.
    flushPendingAction();
}

int TasksListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant TasksListModel::data(const QModelIndex &index, int role) const
{
    // recordAt checks the bounds, so a stale or out-of-range index gives an empty value instead of
    // a crash.
    const TaskItem *record = index.isValid() ? recordAt(index.row()) : nullptr;
    if (record == nullptr) {
        return {};
    }
    switch (role) {
    case DescriptionRole:
        return shownDescription(record->description);
    case DurationRole:
        // For example, 90000 ms shows as "01:30".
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
    std::vector<TaskItemPtr> loaded = store.load(clock.now());
    for (const TaskItemPtr &task : loaded) {
        // Ids follow load order and continue from nextTaskId, which starts at 0.
        task->id = nextTaskId++;
    }
    // A full reset, because every row is replaced at once.
    beginResetModel();
    rows.swap(loaded);
    endResetModel();
}

void TasksListModel::addTask(const TaskItemPtr &task)
{
    if (!task) {
        qWarning() << "Failed to add null task";
        return;
    }
    // The new row goes at the end; the row number is taken before push_back, so it is the old
    // size.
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
    emit todoTaskAdded();
    // The id that addTask has just given it.
    return task->id;
}

bool TasksListModel::isValidRow(quint64 row) const
{
    // A negative row passed in becomes a huge quint64, so it fails this check too.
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
    // The row itself does not change here; it only reports the choice.
    emit todoTaskChosen(*task);
    return true;
}

bool TasksListModel::removeTodoTask(quint64 row)
{
    qInfo() << row;
    TaskItem *task = todoAt(row);
    if (task == nullptr) {
        return false;
    }
    // Marked rather than erased, so row numbers that views hold stay valid until reevaluate drops
    // it.
    task->category = TaskCategory::Removed;
    rowChanged(int(row));
    justChanged();
    return true;
}

bool TasksListModel::removeDoneTask(quint64 row)
{
    qInfo() << row;
    if (!isValidRow(row)) {
        return false;
    }
    TaskItem *task = rows[row].get();
    if (task->category == TaskCategory::Todo || task->category == TaskCategory::TodoInProgress
        || task->category == TaskCategory::Removed) {
        qWarning() << "Task is not a done task";
        return false;
    }
    task->category = TaskCategory::Removed;
    rowChanged(int(row));
    justChanged();
    emit doneTaskRemoved(task->startTime, task->description);
    return true;
}

bool TasksListModel::markDone(quint64 row)
{
    qInfo() << row;
    if (!isValidRow(row)) {
        return false;
    }
    const TaskItemPtr &task = rows[row];
    // It becomes a record started now, so the next reevaluate files it by this start time.
    task->category = TaskCategory::Today;
    task->timeSpent = markedDoneMillis;
    task->startTime = clock.now();
    justChanged();
    rowChanged(int(row));
    emit taskMarkedDone(task->id, task->description);
    return true;
}

void TasksListModel::updateTodoTaskCategory(
    CategoryID from, CategoryID to, int id, const QString &description)
{
    qInfo() << "[" << id << "]" << categoryName(from) << "->" << categoryName(to);
    // -1 means the started task did not come from this list.
    if (id == -1) {
        qInfo() << "Started task is not a TODO task";
        return;
    }
    for (size_t row = 0; row < rows.size(); ++row) {
        const TaskItemPtr &task = rows[row];
        // A row must match both the id and the description.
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
        // With a matching id but another category, the loop goes on and, finding no other match,
        // ends in the "not found" line.
        qWarning() << "Found task with ID" << id << "but with category"
                   << categoryName(task->category);
    }
    qInfo() << "Task with ID" << id << "and category" << categoryName(from) << "not found";
}

bool TasksListModel::withdrawRecord(int id)
{
    qInfo() << id;
    for (size_t row = 0; row < rows.size(); ++row) {
        TaskItem &task = *rows[row];
        if (task.id != id) {
            continue;
        }
        if (task.category == TaskCategory::Todo || task.category == TaskCategory::TodoInProgress
            || task.category == TaskCategory::Removed) {
            break;
        }
        task.category = TaskCategory::Removed;
        rowChanged(int(row));
        justChanged();
        return true;
    }
    qWarning() << "No record with ID" << id;
    return false;
}

int TasksListModel::retrievePendingTasksCount() const
{
    // Only waiting entries count: running and removed ones are left out.
    const auto count = std::count_if(rows.cbegin(), rows.cend(),
        [](const TaskItemPtr &task) { return task->category == TaskCategory::Todo; });
    qDebug() << "Pending TODO tasks count:" << count;
    return int(count);
}

void TasksListModel::reevaluate()
{
    if (rows.empty()) {
        qDebug() << "There're no tasks to reevaluate";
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
        // Removed rows were skipped above, so they leave the list here.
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

    // Reset only when something changed; the old vector is freed when squeezed goes out of scope.
    if (anyChanges || squeezed.size() != rows.size()) {
        beginResetModel();
        rows.swap(squeezed);
        endResetModel();
    }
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
    // The whole vector is written each time; the store leaves out the Removed rows.
    store.save(rows);
}

} // namespace Models
