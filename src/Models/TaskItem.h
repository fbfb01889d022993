#pragma once

#include "Models/TaskCategory.h"

#include <QDateTime>
#include <QString>

#include <memory>

class QJsonObject;
class QJsonValue;

namespace Models {

using CategoryID = Models::TaskCategory::CategoryID;

// One task: a TODO entry or the record of a timer run. Shared between the timer and the list.
struct TaskItem
{
    QString description;
    int timeSpent = 0; // milliseconds
    int id = 0; // valid for this run of the program only, never stored
    QDateTime startTime;
    CategoryID category = Models::TaskCategory::Todo;
    // Of a timer run's record: the time it spent paused, which timeSpent leaves out. Never
    // stored in tasks.json.
    qint64 pausedMillis = 0;
    // Of a timer run's record: the length it was set to run. Never stored in tasks.json.
    qint64 plannedMillis = 0;
};

using TaskItemPtr = std::shared_ptr<TaskItem>;

// TODO entries carry a start far in the future, so the age rule always files them as Todo.
QDateTime todoStartTime();

CategoryID categoryForStartTime(const QDateTime &startTime, const QDateTime &now);

// The stored form: "description", "time_spent" and "start_time" (local, whole seconds).
QJsonObject taskItemToJson(const TaskItem &item);

// Null for a value that is not an object or has no string description. An unreadable start
// time is logged and becomes a null date-time; the category is left to the caller.
TaskItemPtr taskItemFromJson(const QJsonValue &value);

} // namespace Models
