#include "FilteredTasksListModel.h"

#include "Models/TasksListModel.h"

#include <QtDebug>

namespace Models {

using Models::TaskCategory;

FilteredTasksListModel::FilteredTasksListModel(TasksListModel *sourceList)
    : QSortFilterProxyModel(nullptr)
    , sourceList(sourceList)
{
    setSourceModel(sourceList);
    // Rows the source adds or changes are filtered and placed in order as they arrive, with no
    // explicit re-sort.
    setDynamicSortFilter(true);
    // Ascending here still gives newest first, because lessThan compares the right row against the
    // left one.
    sort(0, Qt::AscendingOrder);
}

void FilteredTasksListModel::setCategory(int value)
{
    qInfo() << value;
    category = value;
    // Re-runs filterAcceptsRow on every source row with the new category.
    invalidateFilter();
}

void FilteredTasksListModel::addTodoTask(const QString &description)
{
    qInfo() << description;
    // Trims the ends and collapses inner whitespace, so "  buy   milk " becomes "buy milk" and a
    // blank text becomes empty.
    const QString simplified = description.simplified();
    if (simplified.isEmpty()) {
        qWarning() << "Failed to add task: empty description";
        return;
    }
    sourceList->addTodoTask(simplified);
}

quint64 FilteredTasksListModel::toSourceRow(int proxyIndex) const
{
    // A row outside the view maps to -1, which the list refuses as an invalid row.
    return quint64(qint64(mapToSource(index(proxyIndex, 0)).row()));
}

bool FilteredTasksListModel::startTask(int proxyIndex)
{
    qInfo() << proxyIndex;
    return sourceList->startTodoTask(toSourceRow(proxyIndex));
}

bool FilteredTasksListModel::removeTask(int proxyIndex)
{
    qInfo() << proxyIndex;
    return sourceList->removeTodoTask(toSourceRow(proxyIndex));
}

bool FilteredTasksListModel::removeDoneTask(int proxyIndex)
{
    qInfo() << proxyIndex;
    return sourceList->removeDoneTask(toSourceRow(proxyIndex));
}

bool FilteredTasksListModel::markDone(int proxyIndex)
{
    qInfo() << proxyIndex;
    return sourceList->markDone(toSourceRow(proxyIndex));
}

bool FilteredTasksListModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // A source row with no record is hidden rather than shown empty.
    const TaskItem *record = sourceList->recordAt(sourceRow);
    if (record == nullptr) {
        return false;
    }
    const int rowCategory = record->category;
    switch (category) {
    case TaskCategory::Today:
    case TaskCategory::Yesterday:
    case TaskCategory::Todo:
        return rowCategory == category;
    // The week includes today and yesterday, and the month includes the week.
    case TaskCategory::ThisWeek:
    case TaskCategory::ThisMonth:
        return rowCategory <= category;
    // An unknown category shows no rows at all.
    default:
        return false;
    }
}

bool FilteredTasksListModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const TaskItem *leftRecord = sourceList->recordAt(left.row());
    const TaskItem *rightRecord = sourceList->recordAt(right.row());
    if (leftRecord == nullptr || rightRecord == nullptr) {
        // A missing record compares as equal to anything, so it keeps no fixed place in the order.
        return false;
    }
    return rightRecord->startTime < leftRecord->startTime;
}

} // namespace Models
