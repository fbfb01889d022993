#pragma once

#include "Common/StatefulEntity.h"
#include "Models/TaskItem.h"

#include <QDateTime>
#include <QObject>

namespace Common {
class IClock;
class ISystemEnvironment;
class ITimer;
} // namespace Common

namespace Models {

// The countdown. Remaining time is always computed from a monotonic clock; the tick timer only
// wakes the display, so late or missed ticks never make the countdown drift. The tick comes from
// the clock too, so a test steps the countdown exactly. It tells what happens to a run by its
// signals and leaves announcing it to others.
class TaskModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double progress READ getProgress NOTIFY progressChanged)
    Q_PROPERTY(QString timeLeft READ getTimeLeft NOTIFY timeLeftChanged)
    Q_PROPERTY(QString taskDescription READ getTaskDescription WRITE setTaskDescription NOTIFY
            taskDescriptionChanged)
    Q_PROPERTY(int hours READ getHours WRITE setHours NOTIFY hoursChanged)
    Q_PROPERTY(int minutes READ getMinutes WRITE setMinutes NOTIFY minutesChanged)
    Q_PROPERTY(int seconds READ getSeconds WRITE setSeconds NOTIFY secondsChanged)
    Q_PROPERTY(bool inProgress READ getInProgress NOTIFY inProgressChanged)
    Q_PROPERTY(bool almostFinished READ getAlmostFinished NOTIFY almostFinishedChanged)

public:
    TaskModel(
        Common::ISystemEnvironment &environment, Common::IClock &clock, QObject *parent = nullptr);
    ~TaskModel() override;

    void initialize();
    void setTaskToStart(const TaskItem &item);
    TaskItemPtr getLastTask() const { return lastTask; }
    int getTodoTaskID() const { return todoTaskID; }
    // The description a record and a message carry: the one typed, or when the run started.
    QString getEffectiveDescription() const;

    double getProgress() const { return progress; }
    QString getTimeLeft() const { return timeLeft; }
    QString getTaskDescription() const { return taskDescription; }
    int getHours() const { return hours; }
    int getMinutes() const { return minutes; }
    int getSeconds() const { return seconds; }
    bool getInProgress() const { return inProgress; }
    bool getAlmostFinished() const { return almostFinished; }
    // What the display shows as left of the run, in milliseconds.
    int getMillisLeft() const { return shownMillisLeft; }
    QDateTime getStartDateTime() const { return startDateTime; }

    void setHours(int value);
    void setMinutes(int value);
    void setSeconds(int value);
    void setTaskDescription(const QString &value);
    void setInProgress(bool value);

    Q_INVOKABLE bool start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void reset();

signals:
    void progressChanged(double value);
    void timeLeftChanged(const QString &value);
    void hoursChanged(int value);
    void minutesChanged(int value);
    void secondsChanged(int value);
    void taskDescriptionChanged(const QString &value);
    void taskFinished();
    void taskStarted();
    // Each wake-up of a run that goes on: what is left of it in percent, and the time passed.
    void runTicked(double progress, int elapsedMillis);
    // The run has reached its end by itself; taskFinished follows.
    void timeIsUp();
    void taskCancelled();
    void inProgressChanged(bool value);
    void almostFinishedChanged(bool value);
    void taskReset();
    void todoTaskSet();

private slots:
    void onTimer();

private:
    int elapsedMillis() const;
    void updateProgress(int millisLeft);
    void updateAlmostFinished();
    void scheduleNextTick(int millisLeft);
    void finalizeTask(int millisLeft);
    void cancelTask();
    void resetTask();
    void saveLastTask(int millisLeft);

    Common::StatefulEntity state;
    TaskItemPtr lastTask;
    Common::IClock &clock;
    QDateTime startDateTime;
    // One single-shot wake-up, aimed each time at the moment the shown second changes.
    Common::ITimer *tickTimer = nullptr;
    qint64 stopwatchStartMillis = 0;
    QString timeLeft = QStringLiteral("00:00:00");
    QString taskDescription;
    double progress = 0;
    int shownMillisLeft = 0;
    int todoTaskID = -1;
    // Before the first start the default duration stands in for the last one.
    int intervalMillis = 25 * 60 * 1000;
    int hours = 0;
    int minutes = 25;
    int seconds = 0;
    bool inProgress = false;
    bool almostFinished = false;
};

} // namespace Models
