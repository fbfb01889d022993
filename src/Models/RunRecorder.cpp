/*
 * Turns the task model's end of a run into a JournalRun and hands it to the journal. Start, times
 * and text come from the model's last record, and the end comes from the clock when taskFinished
 * arrives. The timeIsUp flag tells a run that ran out from a stopped one; it is cleared on each
 * start and after each write.
 */
#include "RunRecorder.h"

#include "Common/IClock.h"
#include "Models/JournalRun.h"
#include "Models/RunJournal.h"
#include "Models/TaskModel.h"

namespace Models {

RunRecorder::RunRecorder(
    TaskModel &taskModel, RunJournal &journal, const Common::IClock &clock, QObject *parent)
    : QObject(parent)
    , taskModel(taskModel)
    , journal(journal)
    , clock(clock)
{
    connect(&taskModel, &TaskModel::taskStarted, this, [this] { timeIsUp = false; });
    connect(&taskModel, &TaskModel::timeIsUp, this, [this] { timeIsUp = true; });
    connect(&taskModel, &TaskModel::taskFinished, this, &RunRecorder::onTaskFinished);
}

void RunRecorder::onTaskFinished()
{
    const TaskItemPtr record = taskModel.getLastTask();
    // Without a record there is nothing to write, and the flag is left as it is.
    if (!record) {
        return;
    }
    JournalRun run;
    run.setStart(record->startTime);
    run.setEnd(clock.now());
    run.focusedMs = record->timeSpent;
    run.pausedMs = record->pausedMillis;
    run.plannedMs = record->plannedMillis;
    run.description = record->description;
    run.finished = timeIsUp;
    run.recordId = record->id;
    // Cleared so that a later finish without a new timeIsUp is written as stopped.
    timeIsUp = false;
    journal.append(run);
}

} // namespace Models
