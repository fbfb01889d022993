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
constexpr int defaultIntervalMillis = 25 * 60 * 1000;
constexpr int millisPerSecond = 1000;
// The first tick would be a second away; show movement sooner.
constexpr int firstUpdateDelayMillis = 500;
constexpr int almostFinishedMillis = 5000;
} // namespace

TaskModel::TaskModel(
    Common::ISystemEnvironment &environment, Common::IClock &clock, QObject *parent)
    : QObject(parent)
    , state(QStringLiteral("taskmodel"), environment, clock)
    , clock(clock)
    , tickTimer(clock.createTimer(this))
{
    tickTimer->setSingleShot(true);
    // Aimed at a millisecond, so a coarse timer's slack would show a second late or twice.
    tickTimer->setTimerType(Qt::PreciseTimer);
    connect(tickTimer, &Common::ITimer::timeout, this, &TaskModel::onTimer);
}

TaskModel::~TaskModel() = default;

void TaskModel::initialize()
{
    qDebug() << "#";
    state.init();
    const int millis = state.getState().value(intervalMillisKey).toInt(defaultIntervalMillis);
    qInfo() << "last used millis:" << millis;

    SplitTime time = splitMillis(millis);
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
    if (interval < 1) {
        qWarning() << "Time interval is empty";
        return false;
    }
    intervalMillis = interval;
    qInfo() << "starting timer for" << interval << "millis";

    stopwatchStartMillis = clock.monotonicMillis();
    startDateTime = clock.now();
    updateProgress(interval);
    tickTimer->start(firstUpdateDelayMillis);

    lastTask.reset();
    setInProgress(true);

    state.getState().insert(intervalMillisKey, interval);
    state.sync();

    emit taskStarted();
    return true;
}

void TaskModel::onTimer()
{
    // A run that has ended never ticks again, however late a wake-up comes.
    if (!inProgress) {
        return;
    }
    const int elapsed = elapsedMillis();
    const int left = intervalMillis - elapsed;
    updateProgress(left);

    if (left > 0) {
        scheduleNextTick(left);
        emit runTicked(progress, elapsed);
        return;
    }
    qDebug() << "time is over";
    emit timeIsUp();
    finalizeTask(0);
}

int TaskModel::elapsedMillis() const
{
    return int(clock.monotonicMillis() - stopwatchStartMillis);
}

void TaskModel::updateProgress(int millisLeft)
{
    if (millisLeft <= 0) {
        progress = 0;
        millisLeft = 0;
    } else {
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
    const int left = intervalMillis - elapsedMillis();
    updateProgress(left);
    finalizeTask(left);
}

void TaskModel::cancel()
{
    qInfo() << "#";
    updateProgress(intervalMillis - elapsedMillis());
    cancelTask();
}

void TaskModel::reset()
{
    qInfo() << "#";
    resetTask();
    emit taskReset();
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
    task->timeSpent = intervalMillis - millisLeft;
    task->startTime = startDateTime;
    task->category = Models::TaskCategory::Today;
    task->id = todoTaskID;
    lastTask = std::move(task);
}

QString TaskModel::getEffectiveDescription() const
{
    QString simplified = taskDescription.simplified();
    if (!simplified.isEmpty()) {
        return simplified;
    }
    return tr("Task started at %1")
        .arg(QLocale::system().toString(startDateTime, QStringLiteral("ddd h:mm A")));
}

void TaskModel::setTaskToStart(const TaskItem &item)
{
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

void TaskModel::setInProgress(bool value)
{
    qInfo() << value;
    if (inProgress != value) {
        inProgress = value;
        emit inProgressChanged(value);
    }
    updateAlmostFinished();
}

} // namespace Models
