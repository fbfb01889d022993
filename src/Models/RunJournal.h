#pragma once

#include "Common/WorkerHandle.h"
#include "Models/JournalStatistics.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QDateTime;

namespace Common {
class IClock;
class ISystemEnvironment;
} // namespace Common

namespace Models {

class JournalDatabase;
class JournalWorker;
struct JournalRun;

// The GUI thread's side of the journal of runs (see JournalDatabase). Every request goes to the
// journal's worker, so a write or a query never holds a frame; results come back by signal, on
// this object's thread. The worker starts on open() or on the first request, whichever comes
// first, so a start with a long history pays nothing before its first frame.
class RunJournal : public QObject
{
    Q_OBJECT

public:
    RunJournal(Common::ISystemEnvironment &environment, const Common::IClock &clock,
        QObject *parent = nullptr);
    ~RunJournal() override;

    static QString fileName() { return QStringLiteral("journal.db"); }
    const QString &getFilePath() const { return filePath; }

    void open();
    // Finishes what was asked and ends the worker; later requests are dropped.
    void close();

    void append(const JournalRun &run);
    // The run this session recorded for the task list's record of that id: an undone stop.
    void remove(int recordId);
    // The run of a record of tasks.json, which knows its start to the second and its text.
    void removeRun(const QDateTime &start, const QString &description);
    void requestStatistics(const QDate &today, const QDate &weekStart);
    void exportCsv(const QString &path);

signals:
    void opened(bool usable);
    // A run was added or removed.
    void changed();
    void statisticsReady(const Models::JournalStatistics &statistics);
    void exportFinished(bool written, const QString &path, const QString &reason);

private:
    using Request = std::function<void(JournalDatabase &)>;
    void submit(Request request);
    // Emits on this object's thread, from the worker's.
    void post(std::function<void(RunJournal &)> emitter);

    QString filePath;
    QString tasksJsonPath;
    const Common::IClock &clock;
    bool memoryOnly = false;
    bool closed = false;
    Common::WorkerHandle worker;
};

} // namespace Models
