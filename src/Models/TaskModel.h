#pragma once

#include "Common/StatefulEntity.h"
#include "Models/TaskItem.h"

#include <QDateTime>
#include <QObject>

#include <optional>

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
    Q_PROPERTY(bool paused READ getPaused NOTIFY pausedChanged)
    Q_PROPERTY(bool isBreak READ getIsBreak NOTIFY isBreakChanged)
    Q_PROPERTY(bool canUndo READ getCanUndo NOTIFY canUndoChanged)
    Q_PROPERTY(bool undoStopped READ getUndoStopped NOTIFY canUndoChanged)
    Q_PROPERTY(QString undoDescription READ getUndoDescription NOTIFY canUndoChanged)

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
    bool getPaused() const { return paused; }
    bool getIsBreak() const { return isBreak; }
    // The time a run has spent paused: so far while it lasts, in all once it has ended (until
    // the next start). Focused time is the rest.
    Q_INVOKABLE qint64 getPausedMillis() const;
    // A run ended by Stop or Cancel can be brought back for a few seconds.
    bool getCanUndo() const { return undoable.has_value(); }
    // Whether the run that can be brought back was stopped (else cancelled), and its name.
    bool getUndoStopped() const { return undoable && undoable->stopped; }
    QString getUndoDescription() const;

    void setHours(int value);
    void setMinutes(int value);
    void setSeconds(int value);
    void setTaskDescription(const QString &value);
    void setInProgress(bool value);

    Q_INVOKABLE bool start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void reset();
    // The countdown stands still while paused; the time paused is not focused time.
    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    Q_INVOKABLE void togglePause();
    // Brings back the run the last Stop or Cancel ended, running; the time in between counts
    // as a pause. False when there is none to bring back.
    Q_INVOKABLE bool undo();
    // A break: a run that is never recorded and ends with a message of its own.
    Q_INVOKABLE bool startBreak(int minutes);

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
    void pausedChanged(bool value);
    void isBreakChanged(bool value);
    void canUndoChanged();
    // Undo brought back a run ended by Stop (`wasStopped`) or by Cancel; it runs again.
    void taskRestored(bool wasStopped);
    void breakStarted();
    // A break has ended, by itself (`timeWasUp`) or cancelled.
    void breakEnded(bool timeWasUp);

private slots:
    void onTimer();

private:
    // What Undo needs to bring an ended run back.
    struct EndedRun
    {
        QDateTime startDateTime;
        QString description;
        qint64 stopwatchStartMillis = 0;
        qint64 pausedMillis = 0;
        qint64 endedAtMillis = 0;
        int intervalMillis = 0;
        int todoTaskID = -1;
        bool stopped = false;
    };

    int elapsedMillis() const;
    void beginRun(int interval);
    void endPause();
    void endBreak(bool timeWasUp);
    EndedRun describeEndedRun(bool stopped) const;
    void keepForUndo(const EndedRun &run);
    void dropUndo();
    void setIsBreak(bool value);
    static QString effectiveDescription(const QString &description, const QDateTime &start);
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
    // Dropping the chance to undo, a few seconds after a run ends.
    Common::ITimer *undoTimer = nullptr;
    qint64 stopwatchStartMillis = 0;
    // The pauses that have ended, and when the current one began.
    qint64 pausedMillis = 0;
    qint64 pauseStartMillis = 0;
    std::optional<EndedRun> undoable;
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
    bool paused = false;
    bool isBreak = false;
};

} // namespace Models
