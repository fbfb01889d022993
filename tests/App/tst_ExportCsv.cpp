/*
 * Runs the built program as a child process with --export-csv and checks the CSV it writes, its
 * exit codes and its error messages. init gives each test a fresh temporary HOME holding the data
 * and runtime folders, and runExport starts the program there with no display. The main test
 * exports once. It then holds the instance lock and an open write transaction on the journal while
 * exporting again, and expects both files to be identical.
 */
#include "Platform/SingleInstanceGuard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// tamarune --export-csv, the real program: no display, no instance lock, a snapshot of the
// journal however a running program writes meanwhile.
class TestExportCsv : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void exportsBesideARunningProgram();
    void refusesAnUnwritablePath_data();
    void refusesAnUnwritablePath();

private:
    int runExport(const QStringList &arguments, QByteArray *standardError);

    std::unique_ptr<QTemporaryDir> home;
    QString dataFolder;
};

void TestExportCsv::init()
{
    home = std::make_unique<QTemporaryDir>();
    dataFolder = home->filePath(QStringLiteral("data/Tamarune"));
    QVERIFY(QDir().mkpath(dataFolder));
    QVERIFY(QDir().mkpath(home->filePath(QStringLiteral("runtime"))));
    // Owner-only access, as an XDG runtime folder is expected to have; the instance lock the test
    // takes later lives here.
    QFile::setPermissions(home->filePath(QStringLiteral("runtime")),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Returns the exit code, or -1 when the program fails to start, runs past 30 seconds (it is then
// killed) or crashes. standardError is filled only when the program finished in time, and init
// must have run first.
int TestExportCsv::runExport(const QStringList &arguments, QByteArray *standardError)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home->path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home->filePath(QStringLiteral("data")));
    environment.insert(
        QStringLiteral("XDG_RUNTIME_DIR"), home->filePath(QStringLiteral("runtime")));
    // No display at all: the export needs none.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TAMARUNE_BINARY), arguments);
    if (!program.waitForFinished(30000)) {
        program.kill();
        return -1;
    }
    *standardError = program.readAllStandardError();
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

void TestExportCsv::exportsBesideARunningProgram()
{
    // The done record of tasks.json comes in through the journal's first start.
    QFile tasks(dataFolder + QStringLiteral("/tasks.json"));
    QVERIFY(tasks.open(QIODevice::WriteOnly));
    tasks.write(R"({"tasks": [{"description": "Imported, \"quoted\"", "start_time":
        "2026-12-01T09:00:00", "time_spent": 1500000}]})");
    tasks.close();
    const QString csvPath = home->filePath(QStringLiteral("history.csv"));
    QByteArray errors;
    // The writer below opens journal.db and inserts into its runs table, so both must exist after
    // this first export.
    QCOMPARE(runExport({ QStringLiteral("--export-csv"), csvPath }, &errors), 0);

    // Now as if the program ran: it holds the instance lock and is halfway through a write.
    Platform::SingleInstanceGuard guard(Platform::SingleInstanceGuard::instanceKeyForCurrentUser(),
        home->filePath(QStringLiteral("runtime")));
    QVERIFY(guard.tryAcquire());
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "writer");
        database.setDatabaseName(dataFolder + QStringLiteral("/journal.db"));
        QVERIFY(database.open());
        QSqlQuery query(database);
        // BEGIN IMMEDIATE takes SQLite's reserved lock at once, so the journal is mid-write while
        // the second export reads it; the inserted row is never committed.
        QVERIFY(query.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(query.exec(QStringLiteral(
            "INSERT INTO runs (start_utc_ms, start_offset_s, end_utc_ms, end_offset_s, start_day,"
            " focused_ms, planned_ms, description, outcome) VALUES (0, 0, 0, 0, 0, 0, 0,"
            " 'Not committed', 'stopped')")));
        const QString secondPath = home->filePath(QStringLiteral("second.csv"));
        // Upper-case option joined to its value with =: the test expects this spelling to work
        // too.
        QCOMPARE(runExport({ QStringLiteral("--EXPORT-CSV=") + secondPath }, &errors), 0);
        QVERIFY(query.exec(QStringLiteral("ROLLBACK")));
        QFile second(secondPath);
        QVERIFY(second.open(QIODevice::ReadOnly));
        QFile first(csvPath);
        QVERIFY(first.open(QIODevice::ReadOnly));
        const QByteArray content = first.readAll();
        QCOMPARE(second.readAll(), content);
        QVERIFY(content.startsWith("start,end,description,outcome,planned_seconds,"
                                   "focused_seconds,paused_seconds\r\n"));
        // Worked example: the description Imported, "quoted" is wrapped in quotes with each inner
        // quote doubled. time_spent 1500000 shows up as 1500 planned and 1500 focused seconds with
        // 0 paused, and the outcome is finished.
        QVERIFY(content.contains(",\"Imported, \"\"quoted\"\"\",finished,1500,1500,0\r\n"));
        // Two line ends: the header and the one imported row, so the uncommitted row is absent.
        QCOMPARE(content.count("\r\n"), 2);
    }
    QSqlDatabase::removeDatabase("writer");
}

void TestExportCsv::refusesAnUnwritablePath_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("missing folder") << QStringList { "--export-csv", "/nonexistent/dir/out.csv" }
                                    << QByteArray("/nonexistent/dir/out.csv");
    QTest::newRow("a folder") << QStringList { "--export-csv", "/" } << QByteArray("cannot export");
    QTest::newRow("no file name") << QStringList { "--export-csv" } << QByteArray("file name");
}

void TestExportCsv::refusesAnUnwritablePath()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, reason);
    QByteArray errors;
    const int exitCode = runExport(arguments, &errors);
    // Greater than zero rules out both success and runExport's -1 for a timeout or crash.
    QVERIFY2(exitCode > 0, errors.constData());
    QVERIFY2(errors.contains(reason), errors.constData());
}

QTEST_GUILESS_MAIN(TestExportCsv)

#include "tst_ExportCsv.moc"
