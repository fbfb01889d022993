#pragma once

#include <QObject>

namespace Models {

// The categories of a task record. A gadget, so QML (as UICategory) and log lines can use the
// names.
class TaskCategory
{
    Q_GADGET

public:
    enum CategoryID
    {
        Today = 0,
        Yesterday = 1,
        ThisWeek = 2,
        ThisMonth = 3,
        Todo = 4,
        TodoInProgress = 5,
        VeryOld = 6,
        Removed = 7,
    };
    Q_ENUM(CategoryID)
};

} // namespace Models
