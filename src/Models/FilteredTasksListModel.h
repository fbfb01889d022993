#pragma once

#include <QSortFilterProxyModel>

namespace Models {

class TasksListModel;

// The task list as QML sees it: one category selection at a time, newest first, with the TODO
// commands taking rows as the view shows them.
class FilteredTasksListModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit FilteredTasksListModel(TasksListModel *sourceList);

    Q_INVOKABLE void setCategory(int value);
    Q_INVOKABLE void addTodoTask(const QString &description);
    Q_INVOKABLE bool startTask(int proxyIndex);
    Q_INVOKABLE bool removeTask(int proxyIndex);
    Q_INVOKABLE bool removeDoneTask(int proxyIndex);
    Q_INVOKABLE bool markDone(int proxyIndex);

    int getCategory() const { return category; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    quint64 toSourceRow(int proxyIndex) const;

    TasksListModel *sourceList = nullptr;
    int category = 0;
};

} // namespace Models
