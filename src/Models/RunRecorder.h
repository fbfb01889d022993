#pragma once

#include <QObject>

namespace Common {
class IClock;
} // namespace Common

namespace Models {

class RunJournal;
class TaskModel;

// Writes every run that ends with a record, finished or stopped, into the journal. Built after
// the controller, so that the record has its id in the task list when it is written here.
class RunRecorder : public QObject
{
    Q_OBJECT

public:
    RunRecorder(TaskModel &taskModel, RunJournal &journal, const Common::IClock &clock,
        QObject *parent = nullptr);

private:
    void onTaskFinished();

    TaskModel &taskModel;
    RunJournal &journal;
    const Common::IClock &clock;
    // The run reached its end by itself rather than by Stop.
    bool timeIsUp = false;
};

} // namespace Models
