#include "JournalDatabase.h"

#include "Common/IClock.h"
#include "Models/JournalRun.h"
#include "Models/TaskItem.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QtDebug>

#include <fcntl.h>
#include <unistd.h>

namespace Models {

namespace {
QAtomicInt connectionCounter;

// SQLite's own codes for "file is encrypted or is not a database" and "database disk image is
// malformed": the file is none of ours to write. Anything else (busy, full, no permission)
// passes and is no reason to move the user's history.
const QString notADatabase = QStringLiteral("26");
const QString corrupt = QStringLiteral("11");

const char *const createStatements[] = {
    "CREATE TABLE runs ("
    " id INTEGER PRIMARY KEY,"
    " start_utc_ms INTEGER NOT NULL,"
    " start_offset_s INTEGER NOT NULL,"
    " end_utc_ms INTEGER NOT NULL,"
    " end_offset_s INTEGER NOT NULL,"
    " start_day INTEGER NOT NULL,"
    " focused_ms INTEGER NOT NULL,"
    " planned_ms INTEGER NOT NULL,"
    " paused_ms INTEGER NOT NULL DEFAULT 0,"
    " description TEXT NOT NULL,"
    " outcome TEXT NOT NULL CHECK (outcome IN ('finished', 'stopped')),"
    " record_id INTEGER,"
    " imported INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX runs_by_start ON runs (start_utc_ms)",
    // Covers the sums by day and by task, so that they never read the table itself.
    "CREATE INDEX runs_by_day ON runs (start_day, description, focused_ms)",
    "CREATE INDEX finished_by_day ON runs (start_day) WHERE outcome = 'finished'",
};

const char insertStatement[]
    = "INSERT INTO runs (start_utc_ms, start_offset_s, end_utc_ms, end_offset_s, start_day,"
      " focused_ms, planned_ms, paused_ms, description, outcome, record_id, imported)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

void bindRun(QSqlQuery &query, const JournalRun &run, bool imported = false)
{
    query.addBindValue(run.startUtcMs);
    query.addBindValue(run.startOffsetSeconds);
    query.addBindValue(run.endUtcMs);
    query.addBindValue(run.endOffsetSeconds);
    query.addBindValue(run.startDay().toJulianDay());
    query.addBindValue(run.focusedMs);
    query.addBindValue(run.plannedMs);
    query.addBindValue(run.pausedMs);
    query.addBindValue(run.description);
    query.addBindValue(run.finished ? QStringLiteral("finished") : QStringLiteral("stopped"));
    query.addBindValue(run.recordId >= 0 ? QVariant(run.recordId) : QVariant(QVariant::Int));
    query.addBindValue(imported ? 1 : 0);
}

// The whole second an instant falls in: what tasks.json keeps of a start.
qint64 secondOf(qint64 utcMs)
{
    return utcMs - utcMs % 1000;
}

// A new journal is the user's alone from its first byte; SQLite gives its WAL and shared-memory
// files the mode of the database.
bool createPrivateFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}
} // namespace

JournalDatabase::JournalDatabase(const QString &filePath, const QString &tasksJsonPath,
    bool memoryOnly, const Common::IClock &clock)
    : filePath(filePath)
    , tasksJsonPath(tasksJsonPath)
    , connectionName(QStringLiteral("journal-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
    , clock(clock)
    , memoryOnly(memoryOnly)
{ }

JournalDatabase::~JournalDatabase()
{
    disconnect();
}

bool JournalDatabase::open(bool keepAsideDamaged)
{
    if (connect() && prepare()) {
        opened = true;
        return true;
    }
    disconnect();
    if (!damaged || !keepAsideDamaged || memoryOnly) {
        qWarning() << "The journal" << filePath << "cannot be used:" << error;
        return false;
    }
    keepAside();
    damaged = false;
    opened = connect() && prepare();
    if (!opened) {
        qWarning() << "A new journal" << filePath << "cannot be started:" << error;
        disconnect();
    }
    return opened;
}

bool JournalDatabase::connect()
{
    const QString name = memoryOnly ? QStringLiteral(":memory:") : filePath;
    if (!memoryOnly && !QFileInfo::exists(filePath) && createPrivateFile(filePath)) {
        qInfo() << "Created the journal" << filePath;
    }
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    database.setDatabaseName(name);
    // A reader in another process (an export) holds the file only for a moment.
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!database.open()) {
        error = database.lastError().text();
        return false;
    }
    return true;
}

void JournalDatabase::disconnect()
{
    opened = false;
    if (!QSqlDatabase::contains(connectionName)) {
        return;
    }
    {
        QSqlDatabase database = QSqlDatabase::database(connectionName, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

bool JournalDatabase::exec(QSqlQuery &query, const char *what)
{
    if (query.exec()) {
        return true;
    }
    const QSqlError sqlError = query.lastError();
    error = QStringLiteral("%1: %2").arg(QLatin1String(what), sqlError.text());
    if (sqlError.nativeErrorCode() == notADatabase || sqlError.nativeErrorCode() == corrupt) {
        damaged = true;
    }
    qWarning() << "Journal:" << error;
    return false;
}

bool JournalDatabase::execText(const QString &statement, const char *what)
{
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    query.prepare(statement);
    return exec(query, what);
}

bool JournalDatabase::prepare()
{
    const QSqlDatabase database = QSqlDatabase::database(connectionName, false);
    QSqlQuery version(database);
    version.prepare(QStringLiteral("PRAGMA user_version"));
    // The first read of the file: a file that is no database fails here.
    if (!exec(version, "reading the schema version") || !version.next()) {
        return false;
    }
    const int found = version.value(0).toInt();
    // A statement still open holds a read transaction, in which the journal mode cannot change.
    version.finish();
    if (!memoryOnly && !execText(QStringLiteral("PRAGMA journal_mode=WAL"), "choosing WAL")) {
        return false;
    }
    // With WAL a commit that returned survives a crash of the program; only a power cut may
    // lose the last ones, which is fair for a history.
    execText(QStringLiteral("PRAGMA synchronous=NORMAL"), "choosing the sync level");
    if (found == 0) {
        return createSchema();
    }
    if (found > schemaVersion) {
        qWarning() << "The journal has schema" << found << "which is newer than" << schemaVersion;
    }
    QSqlQuery table(database);
    table.prepare(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'runs'"));
    if (!exec(table, "reading the schema")) {
        return false;
    }
    const bool hasRuns = table.next();
    table.finish();
    if (!hasRuns) {
        // Someone else's database under our name.
        error = QStringLiteral("no table of runs");
        damaged = true;
        return false;
    }
    return true;
}

bool JournalDatabase::createSchema()
{
    // Immediate, so that of two processes creating the journal at once only one imports.
    if (!execText(QStringLiteral("BEGIN IMMEDIATE"), "starting the schema")) {
        return false;
    }
    QSqlQuery version(QSqlDatabase::database(connectionName, false));
    version.prepare(QStringLiteral("PRAGMA user_version"));
    if (!exec(version, "reading the schema version") || !version.next()) {
        execText(QStringLiteral("ROLLBACK"), "rolling back");
        return false;
    }
    if (version.value(0).toInt() != 0) {
        return execText(QStringLiteral("COMMIT"), "ending the schema");
    }
    version.finish();
    bool created = true;
    for (const char *statement : createStatements) {
        created = created && execText(QLatin1String(statement), "creating the schema");
    }
    const int imported = created ? importTasksJson() : -1;
    created = imported >= 0
        && execText(QStringLiteral("PRAGMA user_version=%1").arg(schemaVersion), "versioning")
        && execText(QStringLiteral("COMMIT"), "ending the schema");
    if (!created) {
        execText(QStringLiteral("ROLLBACK"), "rolling back");
        return false;
    }
    qInfo() << "Started the journal with" << imported << "done record(s) of tasks.json";
    return true;
}

// The done records tasks.json holds when the journal starts, the last month of them. Read
// without changing the file: the task list owns it, and keeps aside what it cannot read.
int JournalDatabase::importTasksJson()
{
    QFile file(tasksJsonPath);
    if (tasksJsonPath.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QJsonArray tasks
        = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("tasks")).toArray();
    const QDateTime todoStart = todoStartTime();
    QSqlQuery insert(QSqlDatabase::database(connectionName, false));
    insert.prepare(QLatin1String(insertStatement));
    int count = 0;
    for (const QJsonValue &value : tasks) {
        const TaskItemPtr task = taskItemFromJson(value);
        if (!task || !task->startTime.isValid() || task->startTime >= todoStart) {
            continue;
        }
        JournalRun run;
        run.setStart(task->startTime);
        run.setEnd(task->startTime.addMSecs(task->timeSpent));
        run.focusedMs = task->timeSpent;
        // tasks.json keeps neither the planned time nor how a run ended; it lists runs as done.
        run.plannedMs = task->timeSpent;
        run.finished = true;
        run.description = task->description;
        bindRun(insert, run, true);
        if (!exec(insert, "importing a record")) {
            return -1;
        }
        ++count;
    }
    return count;
}

void JournalDatabase::keepAside()
{
    const QString suffix = QStringLiteral(".corrupt-")
        + clock.now().toUTC().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    // The WAL belongs to its database: left beside a new one of the same name, SQLite would
    // replay it into it.
    const QStringList paths { filePath + QStringLiteral("-wal"), filePath + QStringLiteral("-shm"),
        filePath };
    for (const QString &path : paths) {
        if (QFileInfo::exists(path) && !QFile::rename(path, path + suffix)) {
            qWarning() << "Keeping damaged journal file" << path << "aside failed";
        }
    }
    qWarning() << "Kept the damaged journal aside as" << filePath + suffix;
}

qint64 JournalDatabase::append(const JournalRun &run)
{
    if (!opened) {
        return -1;
    }
    // A run that ended just before the journal first opened is in tasks.json already and came
    // in with the import; this, its own record, knows more and takes its place.
    const QSqlDatabase database = QSqlDatabase::database(connectionName, false);
    QSqlQuery imported(database);
    imported.prepare(QStringLiteral("DELETE FROM runs WHERE imported = 1 AND start_utc_ms >= ? AND "
                                    "start_utc_ms < ? AND description = ?"));
    imported.addBindValue(secondOf(run.startUtcMs));
    imported.addBindValue(secondOf(run.startUtcMs) + 1000);
    imported.addBindValue(run.description);
    QSqlQuery insert(database);
    insert.prepare(QLatin1String(insertStatement));
    bindRun(insert, run);
    if (!execText(QStringLiteral("BEGIN"), "starting a write")) {
        return -1;
    }
    if (!exec(imported, "replacing an imported run") || !exec(insert, "adding a run")) {
        execText(QStringLiteral("ROLLBACK"), "rolling back");
        return -1;
    }
    const qint64 rowId = insert.lastInsertId().toLongLong();
    return execText(QStringLiteral("COMMIT"), "ending a write") ? rowId : -1;
}

bool JournalDatabase::removeRow(qint64 rowId)
{
    if (!opened) {
        return false;
    }
    QSqlQuery remove(QSqlDatabase::database(connectionName, false));
    remove.prepare(QStringLiteral("DELETE FROM runs WHERE id = ?"));
    remove.addBindValue(rowId);
    return exec(remove, "removing a run") && remove.numRowsAffected() > 0;
}

void JournalDatabase::rememberRecord(int recordId, qint64 rowId)
{
    if (recordId >= 0) {
        rowsByRecord.insert(recordId, rowId);
    }
}

bool JournalDatabase::removeRecord(int recordId)
{
    const auto row = rowsByRecord.constFind(recordId);
    if (row == rowsByRecord.cend()) {
        qWarning() << "No run of this session has the record" << recordId;
        return false;
    }
    const qint64 rowId = row.value();
    rowsByRecord.erase(row);
    return removeRow(rowId);
}

bool JournalDatabase::removeRun(qint64 startUtcMs, const QString &description)
{
    if (!opened) {
        return false;
    }
    const qint64 second = secondOf(startUtcMs);
    QSqlQuery remove(QSqlDatabase::database(connectionName, false));
    remove.prepare(QStringLiteral(
        "DELETE FROM runs WHERE id = (SELECT id FROM runs WHERE start_utc_ms >= ? AND "
        "start_utc_ms < ? AND description = ? ORDER BY id DESC LIMIT 1)"));
    remove.addBindValue(second);
    remove.addBindValue(second + 1000);
    remove.addBindValue(description);
    return exec(remove, "removing a run") && remove.numRowsAffected() > 0;
}

bool JournalDatabase::forEachRun(const std::function<void(const JournalRun &)> &visit)
{
    if (!opened || !execText(QStringLiteral("BEGIN"), "starting a read")) {
        return false;
    }
    QSqlQuery select(QSqlDatabase::database(connectionName, false));
    select.setForwardOnly(true);
    select.prepare(QStringLiteral(
        "SELECT start_utc_ms, start_offset_s, end_utc_ms, end_offset_s, focused_ms, planned_ms,"
        " paused_ms, description, outcome FROM runs ORDER BY start_utc_ms, id"));
    bool read = exec(select, "reading the runs");
    while (read && select.next()) {
        JournalRun run;
        run.startUtcMs = select.value(0).toLongLong();
        run.startOffsetSeconds = select.value(1).toInt();
        run.endUtcMs = select.value(2).toLongLong();
        run.endOffsetSeconds = select.value(3).toInt();
        run.focusedMs = select.value(4).toLongLong();
        run.plannedMs = select.value(5).toLongLong();
        run.pausedMs = select.value(6).toLongLong();
        run.description = select.value(7).toString();
        run.finished = select.value(8).toString() == QLatin1String("finished");
        visit(run);
    }
    if (read && select.lastError().isValid()) {
        read = false;
    }
    select.finish();
    execText(QStringLiteral("COMMIT"), "ending a read");
    return read;
}

JournalStatistics JournalDatabase::statistics(const QDate &today, const QDate &weekStart)
{
    JournalStatistics result;
    result.today = today;
    result.dayTotalsMs.fill(0, JournalStatistics::shownDays);
    if (!opened || !execText(QStringLiteral("BEGIN"), "starting a read")) {
        return result;
    }
    const qint64 todayDay = today.toJulianDay();
    const qint64 weekDay = weekStart.toJulianDay();
    statisticsByDay(result, qMin(todayDay - JournalStatistics::shownDays + 1, weekDay), weekDay);
    statisticsTopTasks(result, weekDay);
    statisticsStreak(result);
    execText(QStringLiteral("COMMIT"), "ending a read");
    return result;
}

void JournalDatabase::statisticsByDay(JournalStatistics &result, qint64 firstDay, qint64 weekDay)
{
    const qint64 todayDay = result.today.toJulianDay();
    const qint64 firstShown = todayDay - JournalStatistics::shownDays + 1;
    QSqlQuery byDay(QSqlDatabase::database(connectionName, false));
    byDay.setForwardOnly(true);
    byDay.prepare(QStringLiteral("SELECT start_day, SUM(focused_ms) FROM runs"
                                 " WHERE start_day BETWEEN ? AND ? GROUP BY start_day"));
    byDay.addBindValue(firstDay);
    byDay.addBindValue(todayDay);
    if (!exec(byDay, "summing the days")) {
        return;
    }
    while (byDay.next()) {
        const qint64 day = byDay.value(0).toLongLong();
        const qint64 total = byDay.value(1).toLongLong();
        if (day == todayDay) {
            result.todayMs = total;
        }
        if (day >= weekDay) {
            result.weekMs += total;
        }
        if (day >= firstShown) {
            result.dayTotalsMs[int(day - firstShown)] = total;
        }
    }
}

void JournalDatabase::statisticsTopTasks(JournalStatistics &result, qint64 weekDay)
{
    QSqlQuery top(QSqlDatabase::database(connectionName, false));
    top.setForwardOnly(true);
    top.prepare(QStringLiteral(
        "SELECT description, SUM(focused_ms) AS total FROM runs WHERE start_day BETWEEN ? AND ?"
        " GROUP BY description ORDER BY total DESC, description LIMIT ?"));
    top.addBindValue(weekDay);
    top.addBindValue(result.today.toJulianDay());
    top.addBindValue(JournalStatistics::shownTasks);
    if (!exec(top, "finding the top tasks")) {
        return;
    }
    while (top.next()) {
        result.topTasks.append({ top.value(0).toString(), top.value(1).toLongLong() });
    }
}

void JournalDatabase::statisticsStreak(JournalStatistics &result)
{
    const qint64 todayDay = result.today.toJulianDay();
    QSqlQuery latest(QSqlDatabase::database(connectionName, false));
    latest.setForwardOnly(true);
    // One seek in the index of finished runs per day of the streak, rather than a walk over
    // every run of those days: a long streak of busy days stays cheap.
    latest.prepare(QStringLiteral("SELECT start_day FROM runs WHERE outcome = 'finished'"
                                  " AND start_day <= ? ORDER BY start_day DESC LIMIT 1"));
    qint64 expected = todayDay;
    for (;;) {
        latest.addBindValue(expected);
        if (!exec(latest, "counting the streak") || !latest.next()) {
            return;
        }
        const qint64 day = latest.value(0).toLongLong();
        latest.finish();
        // A today without a finished run yet does not break the streak.
        if (day == todayDay - 1 && expected == todayDay) {
            expected = day;
        }
        if (day != expected) {
            return;
        }
        ++result.streakDays;
        --expected;
    }
}

} // namespace Models
