/*
 * Runs the countdown of a task or a break, taking the time left from the clock's monotonic
 * milliseconds minus the run's start and its summed pauses, while a single-shot tick timer only
 * refreshes the shown progress and time. start and startBreak both go through beginRun; onTimer,
 * stop and cancel end a run. A task run ends by saving a TaskItem into lastTask before the signal
 * that reports it. Stop and Cancel keep an EndedRun for the undo timer's span, so undo can revive
 * the run with the gap counted as pause. The last task duration is kept in the state entity under
 * intervalMillis, read back by initialize and setTaskToStart.
 */
#include "TaskModel.h"

#include "Common/IClock.h"
#include "Common/ISystemEnvironment.h"
#include "Common/ITimer.h"
#include "Models/TimeFormat.h"

#include <QLocale>
#include <QtDebug>

namespace Models {

namespace {
const QString intervalMillisKey = QStringLiteral("intervalMillis");
// Twenty-five minutes, used when no duration has been stored yet.
constexpr int defaultIntervalMillis = 25 * 60 * 1000;
constexpr int millisPerSecond = 1000;
// The first tick would be a second away; show movement sooner.
constexpr int firstUpdateDelayMillis = 500;
// The run counts as almost finished while fewer than 5000 ms, but at least 1 ms, are shown as
// left.
constexpr int almostFinishedMillis = 5000;
// Long enough to see the bar and reach for Undo, short enough that it is not in the way.
constexpr int undoMillis = 8000;
constexpr int millisPerMinute = 60 * 1000;
} // namespace

TaskModel::TaskModel(
    Common::ISystemEnvironment &environment, Common::IClock &clock, QObject *parent)
    : QObject(parent)
    , state(QStringLiteral("taskmodel"), environment, clock)
    , clock(clock)
    , tickTimer(clock.createTimer(this))
    , undoTimer(clock.createTimer(this))
{
    tickTimer->setSingleShot(true);
    // Aimed at a millisecond, so a coarse timer's slack would show a second late or twice.
    tickTimer->setTimerType(Qt::PreciseTimer);
    connect(tickTimer, &Common::ITimer::timeout, this, &TaskModel::onTimer);
    undoTimer->setSingleShot(true);
    undoTimer->setInterval(undoMillis);
    connect(undoTimer, &Common::ITimer::timeout, this, &TaskModel::dropUndo);
}

TaskModel::~TaskModel() = default;

void TaskModel::initialize()
{
    qDebug() << "#";
    state.init();
    // state.init() must run before the stored state is read here and in setTaskToStart; a missing
    // value falls back to the default duration.
    const int millis = state.getState().value(intervalMillisKey).toInt(defaultIntervalMillis);
    qInfo() << "last used millis:" << millis;

    SplitTime time = splitMillis(millis);
    // A stored duration with no hours and no minutes would propose a run of seconds only, so 25
    // minutes are added and the seconds are kept.
    if (time.hours == 0 && time.minutes == 0) {
        time.minutes = 25;
    }
    setHours(time.hours);
    setMinutes(time.minutes);
    setSeconds(time.seconds);
}

bool TaskModel::start()
{
    const int interval = toMillis(hours, minutes, seconds);
    // Hours, minutes and seconds that add up to zero cannot start a run.
    if (interval < 1) {
        qWarning() << "Time interval is empty";
        return false;
    }
    qInfo() << "starting timer for" << interval << "millis";
    // A new run replaces the fields undo would restore, so the chance to undo the previous one is
    // dropped first.
    dropUndo();
    setIsBreak(false);
    beginRun(interval);

    // Only task durations are stored; a break never changes the duration proposed next time.
    state.getState().insert(intervalMillisKey, interval);
    state.sync();

    emit taskStarted();
    return true;
}

bool TaskModel::startBreak(int minutes)
{
    if (inProgress || minutes < 1) {
        qWarning() << "Cannot start a break of" << minutes << "minutes now";
        return false;
    }
    qInfo() << "starting a break of" << minutes << "minutes";
    dropUndo();
    setIsBreak(true);
    // The task's duration stays what the user chose; the next start proposes it again.
    beginRun(minutes * millisPerMinute);
    emit breakStarted();
    return true;
}

void TaskModel::beginRun(int interval)
{
    intervalMillis = interval;
    stopwatchStartMillis = clock.monotonicMillis();
    pausedMillis = 0;
    startDateTime = clock.now();
    // updateProgress runs while inProgress may still be false; setInProgress below evaluates
    // almostFinished again.
    updateProgress(interval);
    tickTimer->start(firstUpdateDelayMillis);

    // Clears the record of the previous run, so nothing reads it as this run's record.
    lastTask.reset();
    setInProgress(true);
}

void TaskModel::onTimer()
{
    // A run that has ended never ticks again, however late a wake-up comes; a paused one
    // waits for its resume.
    if (!inProgress || paused) {
        return;
    }
    const int elapsed = elapsedMillis();
    const int left = intervalMillis - elapsed;
    updateProgress(left);

    // Time remains: aim the next wake-up and report the tick.
    if (left > 0) {
        scheduleNextTick(left);
        emit runTicked(progress, elapsed);
        return;
    }
    qDebug() << "time is over";
    // A break ends without a record and without taskFinished.
    if (isBreak) {
        endBreak(true);
        return;
    }
    emit timeIsUp();
    // Zero left, so the record's time spent is the whole interval.
    finalizeTask(0);
}

int TaskModel::elapsedMillis() const
{
    // While paused, elapsed time stays frozen at the pause's start. Example: stopwatch started at
    // 1000, 2000 ms of ended pauses, now 11000: elapsed is 11000 − 1000 − 2000 = 8000.
    const qint64 now = paused ? pauseStartMillis : clock.monotonicMillis();
    return int(now - stopwatchStartMillis - pausedMillis);
}

qint64 TaskModel::getPausedMillis() const
{
    // Adds the pause under way, if any, to the pauses that have ended.
    return paused ? pausedMillis + (clock.monotonicMillis() - pauseStartMillis) : pausedMillis;
}

void TaskModel::pause()
{
    if (!inProgress || paused) {
        return;
    }
    const int left = intervalMillis - elapsedMillis();
    if (left <= 0) {
        // The wake-up that ends the run is late (a machine that slept through it): the run is
        // over, not paused.
        onTimer();
        return;
    }
    qInfo() << "pausing with" << left << "millis left";
    updateProgress(left);
    // The tick timer stops so the shown time stands still; resume aims a new tick.
    tickTimer->stop();
    pauseStartMillis = clock.monotonicMillis();
    paused = true;
    emit pausedChanged(true);
}

void TaskModel::resume()
{
    if (!inProgress || !paused) {
        return;
    }
    // endPause comes first so elapsedMillis reads the live clock; the time left equals what it was
    // at the pause, which pause made sure was positive.
    endPause();
    const int left = intervalMillis - elapsedMillis();
    qInfo() << "resuming with" << left << "millis left";
    scheduleNextTick(left);
}

void TaskModel::togglePause()
{
    if (paused) {
        resume();
    } else {
        pause();
    }
}

void TaskModel::endPause()
{
    // The length of the pause that just ended joins the sum that elapsedMillis leaves out.
    pausedMillis += clock.monotonicMillis() - pauseStartMillis;
    paused = false;
    emit pausedChanged(false);
}

void TaskModel::updateProgress(int millisLeft)
{
    // Negative time left, from a late wake-up, shows as zero.
    if (millisLeft <= 0) {
        progress = 0;
        millisLeft = 0;
    } else {
        // For example 90000 ms left of 1500000 gives 6 percent.
        progress = millisLeft * 100.0 / intervalMillis;
    }
    shownMillisLeft = millisLeft;
    timeLeft = formatTimeLeft(millisLeft);
    emit progressChanged(progress);
    emit timeLeftChanged(timeLeft);
    updateAlmostFinished();
}

void TaskModel::updateAlmostFinished()
{
    // Example: 4999 ms left sets the flag; 5000 and 0 do not.
    const bool value = inProgress && shownMillisLeft >= 1 && shownMillisLeft < almostFinishedMillis;
    if (almostFinished != value) {
        almostFinished = value;
        emit almostFinishedChanged(value);
    }
}

void TaskModel::scheduleNextTick(int millisLeft)
{
    // The time shown is truncated to whole seconds, so it changes a millisecond after the
    // remaining time passes a whole second; the last wake-up comes when the time is up.
    const int untilNextSecond = millisLeft % millisPerSecond + 1;
    tickTimer->start(qMin(untilNextSecond, millisLeft));
}

void TaskModel::stop()
{
    qInfo() << "#";
    if (!inProgress) {
        return;
    }
    if (isBreak) {
        endBreak(false);
        return;
    }
    // While paused this reads the frozen elapsed time, so the pause's span is not charged to the
    // task.
    const int left = intervalMillis - elapsedMillis();
    updateProgress(left);
    if (paused) {
        endPause();
    }
    const EndedRun ended = describeEndedRun(true);
    // The record's time spent becomes interval minus time left.
    finalizeTask(left);
    keepForUndo(ended);
}

void TaskModel::cancel()
{
    qInfo() << "#";
    if (!inProgress) {
        return;
    }
    updateProgress(intervalMillis - elapsedMillis());
    if (paused) {
        endPause();
    }
    if (isBreak) {
        endBreak(false);
        return;
    }
    // Described before cancelTask so undo gets the run as it stood.
    const EndedRun ended = describeEndedRun(false);
    cancelTask();
    keepForUndo(ended);
}

void TaskModel::reset()
{
    qInfo() << "#";
    // Clears a finished break's state and the task fields; the undo chance is kept.
    setIsBreak(false);
    resetTask();
    emit taskReset();
}

void TaskModel::endBreak(bool timeWasUp)
{
    qInfo() << "time was up:" << timeWasUp;
    tickTimer->stop();
    if (paused) {
        endPause();
    }
    setInProgress(false);
    // A break that is over shows as such until the page is reset; one cut short is gone.
    if (!timeWasUp) {
        setIsBreak(false);
    }
    emit breakEnded(timeWasUp);
}

TaskModel::EndedRun TaskModel::describeEndedRun(bool stopped) const
{
    EndedRun run;
    run.startDateTime = startDateTime;
    run.description = taskDescription;
    run.stopwatchStartMillis = stopwatchStartMillis;
    run.pausedMillis = pausedMillis;
    // The moment the run ended, so undo can count the gap as pause.
    run.endedAtMillis = clock.monotonicMillis();
    run.intervalMillis = intervalMillis;
    run.todoTaskID = todoTaskID;
    run.stopped = stopped;
    return run;
}

void TaskModel::keepForUndo(const EndedRun &run)
{
    undoable = run;
    // Restarted on each ended run, so the chance lasts undoMillis from the latest Stop or Cancel.
    undoTimer->start();
    emit canUndoChanged();
}

void TaskModel::dropUndo()
{
    // Nothing to drop, so no canUndoChanged is emitted.
    if (!undoable) {
        return;
    }
    undoable.reset();
    undoTimer->stop();
    emit canUndoChanged();
}

QString TaskModel::getUndoDescription() const
{
    return undoable ? effectiveDescription(undoable->description, undoable->startDateTime)
                    : QString();
}

bool TaskModel::undo()
{
    // A running run would lose its fields if undo overwrote them.
    if (!undoable || inProgress) {
        qWarning() << "Nothing to undo";
        return false;
    }
    // Copied first because dropUndo empties the optional.
    const EndedRun run = *undoable;
    dropUndo();
    qInfo() << "bringing back the run of" << run.description;
    intervalMillis = run.intervalMillis;
    stopwatchStartMillis = run.stopwatchStartMillis;
    // The time the run was over counts as a pause.
    pausedMillis = run.pausedMillis + (clock.monotonicMillis() - run.endedAtMillis);
    startDateTime = run.startDateTime;
    todoTaskID = run.todoTaskID;
    setTaskDescription(run.description);
    // The record saved when the run ended no longer stands for the revived run.
    lastTask.reset();

    const int left = intervalMillis - elapsedMillis();
    updateProgress(left);
    setInProgress(true);
    // A run that had no time left gets min(1, 0) = 0, so the tick comes at once and onTimer ends
    // it.
    scheduleNextTick(qMax(left, 0));
    emit taskRestored(run.stopped);
    return true;
}

void TaskModel::finalizeTask(int millisLeft)
{
    qInfo() << "#";
    tickTimer->stop();
    saveLastTask(millisLeft);
    setInProgress(false);
    emit taskFinished();
    resetTask();
}

void TaskModel::cancelTask()
{
    qInfo() << "#";
    tickTimer->stop();
    saveLastTask(0);
    setInProgress(false);
    emit taskCancelled();
}

void TaskModel::resetTask()
{
    qDebug() << "#";
    todoTaskID = -1;
    setTaskDescription(QString());
}

void TaskModel::saveLastTask(int millisLeft)
{
    qDebug() << "todo ID:" << todoTaskID << "millis left:" << millisLeft;
    auto task = std::make_shared<TaskItem>();
    task->description = getEffectiveDescription();
    // Example: 1500000 planned with 300000 left gives 1200000 ms; pauses are not in it, since
    // elapsed time leaves them out.
    task->timeSpent = intervalMillis - millisLeft;
    task->startTime = startDateTime;
    task->category = Models::TaskCategory::Today;
    task->id = todoTaskID;
    task->pausedMillis = pausedMillis;
    task->plannedMillis = intervalMillis;
    lastTask = std::move(task);
}

QString TaskModel::getEffectiveDescription() const
{
    return effectiveDescription(taskDescription, startDateTime);
}

QString TaskModel::effectiveDescription(const QString &description, const QDateTime &start)
{
    // simplified trims and collapses whitespace, so a blank description falls back to the
    // start-time label.
    QString simplified = description.simplified();
    if (!simplified.isEmpty()) {
        return simplified;
    }
    return tr("Task started at %1")
        .arg(QLocale::system().toString(start, QStringLiteral("ddd h:mm A")));
}

void TaskModel::setTaskToStart(const TaskItem &item)
{
    // The fields belong to the running run while it lasts.
    if (inProgress) {
        qWarning() << "Cannot set new task. Already in progress.";
        return;
    }
    qInfo() << item.description;
    setTaskDescription(item.description);

    const SplitTime time
        = splitMillis(state.getState().value(intervalMillisKey).toInt(intervalMillis));
    setHours(time.hours);
    setMinutes(time.minutes);
    setSeconds(time.seconds);

    todoTaskID = item.id;
    emit todoTaskSet();
}

void TaskModel::setHours(int value)
{
    qInfo() << value;
    // The setters emit only on a real change.
    if (hours != value) {
        hours = value;
        emit hoursChanged(value);
    }
}

void TaskModel::setMinutes(int value)
{
    qInfo() << value;
    if (minutes != value) {
        minutes = value;
        emit minutesChanged(value);
    }
}

void TaskModel::setSeconds(int value)
{
    qInfo() << value;
    if (seconds != value) {
        seconds = value;
        emit secondsChanged(value);
    }
}

void TaskModel::setTaskDescription(const QString &value)
{
    qInfo() << value;
    if (taskDescription != value) {
        taskDescription = value;
        emit taskDescriptionChanged(value);
    }
}

void TaskModel::setIsBreak(bool value)
{
    if (isBreak != value) {
        isBreak = value;
        emit isBreakChanged(value);
    }
}

void TaskModel::setInProgress(bool value)
{
    qInfo() << value;
    if (inProgress != value) {
        inProgress = value;
        emit inProgressChanged(value);
    }
    // Always re-evaluated, since almostFinished also depends on the time left.
    updateAlmostFinished();
}

} // namespace Models
