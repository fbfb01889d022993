#pragma once

#include "Models/JournalStatistics.h"

#include <QHash>
#include <QString>

#include <functional>

class QDate;
class QSqlQuery;

namespace Common {
class IClock;
} // namespace Common

namespace Models {

struct JournalRun;

// The journal of every finished or stopped run: an SQLite file in the data folder, the user's
// alone (0600), in WAL mode so that a reader such as an export sees a snapshot while the program
// writes. Use it on one thread only, the one that opened it: a Qt SQL connection belongs to its
// thread.
class JournalDatabase
{
public:
    // The schema this program writes, kept in PRAGMA user_version.
    static constexpr int schemaVersion = 1;

    // tasksJsonPath is read once, when the journal is created, for the done records to import.
    // In the memory-only mode the journal lives in memory and the file is never touched.
    JournalDatabase(const QString &filePath, const QString &tasksJsonPath, bool memoryOnly,
        const Common::IClock &clock);
    ~JournalDatabase();
    JournalDatabase(const JournalDatabase &) = delete;
    JournalDatabase &operator=(const JournalDatabase &) = delete;

    // Opens the file, creating it with the done records of tasks.json when there is none. A file
    // that is no journal, or a damaged one, is kept aside as "<name>.corrupt-<UTC>" and a new one
    // started when keepAsideDamaged; otherwise opening fails. False when there is no journal.
    bool open(bool keepAsideDamaged);
    bool isOpen() const { return opened; }
    const QString &errorString() const { return error; }

    // The row id of the new run, or -1.
    qint64 append(const JournalRun &run);
    bool removeRow(qint64 rowId);
    // The runs this session wrote, by the task list's id of their record, for an undo.
    void rememberRecord(int recordId, qint64 rowId);
    bool removeRecord(int recordId);
    // The newest run that started within that second with that description: how a record of
    // tasks.json, which keeps whole seconds and no id, finds its run.
    bool removeRun(qint64 startUtcMs, const QString &description);

    JournalStatistics statistics(const QDate &today, const QDate &weekStart);
    // Every run, the oldest first, read in one transaction: a snapshot, whatever another
    // process writes meanwhile. False when the journal could not be read.
    bool forEachRun(const std::function<void(const JournalRun &)> &visit);

private:
    bool connect();
    void disconnect();
    bool prepare();
    bool createSchema();
    int importTasksJson();
    bool exec(QSqlQuery &query, const char *what);
    bool execText(const QString &statement, const char *what);
    void keepAside();
    void statisticsByDay(JournalStatistics &result, qint64 firstDay, qint64 weekDay);
    void statisticsTopTasks(JournalStatistics &result, qint64 weekDay);
    void statisticsStreak(JournalStatistics &result);

    QHash<int, qint64> rowsByRecord;
    QString filePath;
    QString tasksJsonPath;
    QString connectionName;
    QString error;
    const Common::IClock &clock;
    bool memoryOnly = false;
    bool opened = false;
    // Set by a failed statement whose error says the file is no database or a damaged one.
    bool damaged = false;
};

} // namespace Models
