#pragma once

#include "Common/LocalConfig.h"
#include "Models/TaskItem.h"

#include <vector>

class QDateTime;
class QJsonArray;

namespace Common {
class IClock;
class ISystemEnvironment;
} // namespace Common

namespace Models {

// tasks.json: an object whose "tasks" array holds every record that is not removed, in list
// order. A file the list cannot take in whole is kept aside before the next save replaces it.
class TasksStore
{
public:
    TasksStore(Common::ISystemEnvironment &environment, const Common::IClock &clock);

    // The stored records still young enough to show, each filed by its age at `now`; their ids
    // are the list's to give.
    std::vector<TaskItemPtr> load(const QDateTime &now);
    // Writes through a temporary file; a failed write is reported by the config.
    bool save(const std::vector<TaskItemPtr> &records);

private:
    // False when some element did not load whole: dropped, or a value corrected.
    static bool parseTaskArray(
        const QJsonArray &tasks, const QDateTime &now, std::vector<TaskItemPtr> &loaded);

    Common::LocalConfig tasksConfig;
};

} // namespace Models
