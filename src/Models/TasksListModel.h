#pragma once

#include "Common/DelayedActionEntity.h"
#include "Models/TaskItem.h"
#include "Models/TasksStore.h"

#include <QAbstractListModel>

#include <vector>

namespace Common {
class IClock;
class ISystemEnvironment;
} // namespace Common

namespace Models {

// Every task record of the run, TODO entries and done tasks alike, in insertion order.
// Persisted in tasks.json a second after a burst of changes.
class TasksListModel : public QAbstractListModel, public Common::DelayedActionEntity
{
    Q_OBJECT
    Q_INTERFACES(Common::DelayedActionEntity)

public:
    enum Roles
    {
        DescriptionRole = Qt::UserRole + 1,
        DurationRole,
    };

    TasksListModel(Common::ISystemEnvironment &environment, Common::IClock &clock);
    ~TasksListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void initialize();
    void addTask(const TaskItemPtr &task);
    int addTodoTask(const QString &description);
    bool startTodoTask(quint64 row);
    bool removeTodoTask(quint64 row);
    // A record of a run, from the Done list: it leaves tasks.json, and the journal through
    // doneTaskRemoved.
    bool removeDoneTask(quint64 row);
    bool markDone(quint64 row);
    void updateTodoTaskCategory(CategoryID from, CategoryID to, int id, const QString &description);
    int retrievePendingTasksCount() const;
    // Takes back the record of a run (not a TODO entry) by its id; false when there is none.
    bool withdrawRecord(int id);
    // Files every record again by its age now, and forgets the removed ones.
    void reevaluate();

    // The record behind a row, for the filtered view; null outside the list.
    const TaskItem *recordAt(int row) const;

    static QString formatDuration(int millis);
    // What a row shows of a description: the first few hundred characters.
    static QString shownDescription(const QString &description);

signals:
    // Asked from a row; whoever holds the countdown prepares it.
    void todoTaskChosen(const Models::TaskItem &task);
    void todoTaskAdded();
    void taskMarkedDone(int id, const QString &description);
    void doneTaskRemoved(const QDateTime &startTime, const QString &description);

protected:
    void doOnTimer() override;

private:
    bool isValidRow(quint64 row) const;
    // The TODO entry at a row, or null (with a warning) for a bad row or another kind of task.
    TaskItem *todoAt(quint64 row) const;
    void rowChanged(int row);

    TasksStore store;
    std::vector<TaskItemPtr> rows;
    Common::IClock &clock;
    int nextTaskId = 0;
};

} // namespace Models
