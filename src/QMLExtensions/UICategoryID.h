#pragma once

#include <QObject>

namespace QMLExtensions {

// Carries the task category enum, so that QML (as UICategory) and log lines can use its names.
class UICategoryID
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

    // The meta-type "CategoryID" and the uncreatable QML type UICategory in "Tamarune" 1.0.
    static void registerTypes();
};

} // namespace QMLExtensions
