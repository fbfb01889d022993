/*
 * Forwards each journal operation to the worker as a request that runs against its JournalDatabase
 * on that thread, and brings results back with post(), which queues the signal onto this object's
 * thread. submit() calls open(), so the first request launches the worker. Once close() has marked
 * the journal closed, open() and submit() do nothing. The lambdas copy their arguments because
 * they run later on the other thread.
 */
#include "RunJournal.h"

#include "Common/ISystemEnvironment.h"
#include "Models/JournalCsv.h"
#include "Models/JournalDatabase.h"
#include "Models/JournalRun.h"
#include "Models/JournalWorker.h"

#include <QDateTime>
#include <QtDebug>

#include <utility>

namespace Models {

RunJournal::RunJournal(
    Common::ISystemEnvironment &environment, const Common::IClock &clock, QObject *parent)
    : QObject(parent)
    , filePath(environment.path({ fileName() }))
    , tasksJsonPath(environment.path({ QStringLiteral("tasks.json") }))
    , clock(clock)
    , memoryOnly(environment.getIsInMemoryOnly())
{
    // Registers JournalStatistics so that queued connections of statisticsReady can carry it.
    qRegisterMetaType<Models::JournalStatistics>();
}

RunJournal::~RunJournal()
{
    close();
}

void RunJournal::open()
{
    if (worker.isActive() || closed) {
        return;
    }
    auto journalWorker
        = std::make_unique<JournalWorker>(filePath, tasksJsonPath, memoryOnly, clock);
    // Signal to signal: opened is emitted on the worker's thread, and the default connection
    // queues it to this object's thread.
    connect(journalWorker.get(), &JournalWorker::opened, this, &RunJournal::opened);
    worker = Common::WorkerThread::launch(
        std::move(journalWorker), QStringLiteral("Journal"), QThread::LowPriority);
}

void RunJournal::close()
{
    // Set before the join, so a request made while closing is dropped rather than queued to a
    // worker that is ending.
    closed = true;
    // The requests queued before the cancel are done first; a history is worth the wait.
    worker.cancelAndJoin(Common::WorkerHandle::defaultJoinMs);
}

void RunJournal::submit(Request request)
{
    if (closed) {
        qWarning() << "The journal is closed; a request is dropped";
        return;
    }
    // Launches the worker on the first request; later calls return at once because it is active.
    open();
    worker.visitWorker<JournalWorker>(
        [&request](JournalWorker &journalWorker) { journalWorker.submit(std::move(request)); });
}

void RunJournal::post(std::function<void(RunJournal &)> emitter)
{
    QMetaObject::invokeMethod(
        this, [this, emitter = std::move(emitter)] { emitter(*this); }, Qt::QueuedConnection);
}

void RunJournal::append(const JournalRun &run)
{
    submit([this, run](JournalDatabase &database) {
        const qint64 row = database.append(run);
        // A negative row means the run was not written; then the record id is not remembered and
        // changed is not emitted.
        if (row >= 0) {
            database.rememberRecord(run.recordId, row);
            post([](RunJournal &journal) { emit journal.changed(); });
        }
    });
}

void RunJournal::remove(int recordId)
{
    submit([this, recordId](JournalDatabase &database) {
        if (database.removeRecord(recordId)) {
            post([](RunJournal &journal) { emit journal.changed(); });
        }
    });
}

void RunJournal::removeRun(const QDateTime &start, const QString &description)
{
    // Converted here to milliseconds since the epoch, so the request carries a plain number rather
    // than a QDateTime.
    const qint64 startUtcMs = start.toMSecsSinceEpoch();
    submit([this, startUtcMs, description](JournalDatabase &database) {
        if (database.removeRun(startUtcMs, description)) {
            post([](RunJournal &journal) { emit journal.changed(); });
        }
    });
}

void RunJournal::requestStatistics(const QDate &today, const QDate &weekStart)
{
    submit([this, today, weekStart](JournalDatabase &database) {
        const JournalStatistics statistics = database.statistics(today, weekStart);
        post([statistics](RunJournal &journal) { emit journal.statisticsReady(statistics); });
    });
}

void RunJournal::exportCsv(const QString &path)
{
    submit([this, path](JournalDatabase &database) {
        QString reason;
        const bool written = JournalCsv::write(database, path, &reason);
        // path and reason are copied into the emitter, since this request's locals are gone by the
        // time it runs on the journal's thread.
        post([written, path, reason](
                 RunJournal &journal) { emit journal.exportFinished(written, path, reason); });
    });
}

} // namespace Models
