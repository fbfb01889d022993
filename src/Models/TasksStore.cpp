#include "TasksStore.h"

#include "Common/ISystemEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

namespace Models {

namespace {
const QString tasksKey = QStringLiteral("tasks");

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

TasksStore::TasksStore(Common::ISystemEnvironment &environment, const Common::IClock &clock)
    : tasksConfig(environment.path({ QStringLiteral("tasks.json") }),
        environment.getIsInMemoryOnly(), clock, environment.getSaveStatus())
{ }

std::vector<TaskItemPtr> TasksStore::load(const QDateTime &now)
{
    qDebug() << "#";
    std::vector<TaskItemPtr> loaded;
    const QJsonDocument document = tasksConfig.readConfig();
    // A document of another shape, perhaps an older form restored from a backup or edited by
    // hand, loads as an empty list; the first change would then replace it for good.
    // No document: a file that is missing or empty, or one that the reading has reported.
    if (document.isNull()) {
        return loaded;
    }
    if (!document.isObject()) {
        qWarning() << "Json document is not an object";
        tasksConfig.keepAside("unexpected");
        return loaded;
    }
    const QJsonObject object = document.object();
    if (!object.contains(tasksKey)) {
        qWarning() << "There's no tasks key in json";
        if (!object.isEmpty()) {
            tasksConfig.keepAside("unexpected");
        }
        return loaded;
    }
    const QJsonValue tasks = object.value(tasksKey);
    if (!tasks.isArray()) {
        qWarning() << "tasks array object is not an array";
        tasksConfig.keepAside("unexpected");
        return loaded;
    }
    if (!parseTaskArray(tasks.toArray(), now, loaded)) {
        tasksConfig.keepAside("partly unexpected");
    }
    return loaded;
}

bool TasksStore::parseTaskArray(
    const QJsonArray &tasks, const QDateTime &now, std::vector<TaskItemPtr> &loaded)
{
    qDebug() << tasks.size() << "item(s)";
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
        loaded.push_back(std::move(task));
    }
    return whole;
}

bool TasksStore::save(const std::vector<TaskItemPtr> &records)
{
    qDebug() << "#";
    QJsonArray tasks;
    for (const TaskItemPtr &task : records) {
        if (task->category != TaskCategory::Removed) {
            tasks.append(taskItemToJson(*task));
        }
    }
    // A failed write is reported by the config; the next change tries again.
    return tasksConfig.writeConfig(QJsonDocument(QJsonObject { { tasksKey, tasks } }));
}

} // namespace Models
