#pragma once

#include "Common/DelayedActionEntity.h"
#include "Common/LocalConfig.h"
#include "Models/TaskItem.h"

#include <QAbstractListModel>

#include <vector>

class QJsonArray;

namespace Common {
class IClock;
class ISystemEnvironment;
class ITimer;
} // namespace Common

namespace Models {

class SettingsModel;
class TaskModel;

// Every task record of the run, TODO entries and done tasks alike, in insertion order. Follows
// the timer to move TODO entries through their states, re-files records by age every hour and
// reminds about pending TODO entries. Persisted in tasks.json a second after a burst of changes.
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

    TasksListModel(Common::ISystemEnvironment &environment, TaskModel &taskModel,
        SettingsModel &settingsModel, Common::IClock &clock);
    ~TasksListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void initialize();
    void addTask(const TaskItemPtr &task);
    int addTodoTask(const QString &description);
    bool startTodoTask(quint64 row);
    bool removeTodoTask(quint64 row);
    bool markDone(quint64 row);
    void updateTodoTaskCategory(CategoryID from, CategoryID to, int id, const QString &description);
    int retrievePendingTasksCount() const;
    void startReminderTimer(bool restart);
    void startReevaluationTimer();

    // The record behind a row, for the filtered view; null outside the list.
    const TaskItem *recordAt(int row) const;
    const Common::ITimer &getReminderTimer() const { return *reminderTimer; }

    static QString formatDuration(int millis);
    // What a row shows of a description: the first few hundred characters.
    static QString shownDescription(const QString &description);

signals:
    void revaluated();

public slots:
    void onTaskFinished();
    void onTaskStarted();
    void onTaskCancelled();
    void onPendingTodoReminder();
    void onSettingsSaved();
    void onReevaluation();

protected:
    void doOnTimer() override;

private:
    void load();
    // False when some element did not load whole: dropped, or a value corrected.
    bool parseTaskArray(const QJsonArray &tasks);
    bool save();
    bool isValidRow(quint64 row) const;
    // The TODO entry at a row, or null (with a warning) for a bad row or another kind of task.
    TaskItem *todoAt(quint64 row) const;
    void rowChanged(int row);

    Common::LocalConfig tasksConfig;
    std::vector<TaskItemPtr> rows;
    // Both come from the clock and belong to this object.
    Common::ITimer *reminderTimer = nullptr;
    Common::ITimer *reevaluationTimer = nullptr;
    SettingsModel &settingsModel;
    TaskModel &taskModel;
    Common::IClock &clock;
    int nextTaskId = 0;
};

} // namespace Models
