/*
 * Tests StatefulEntity, which reads a JSON object from states/<name>.json under the test
 * environment on init and writes it back on sync. The cases cover repeated init, sync before any
 * init, unusable files, a round trip through two entities, and an in-memory run that never writes.
 * MessageRecorder captures log output, and where it is named quiet it only silences that output.
 */
#include "Common/StatefulEntity.h"
#include "ManualClock.h"
#include "MessageRecorder.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using Common::StatefulEntity;

namespace {

// Path relative to the test environment's root. The entity named "timer" uses this file, just as
// "taskmodel" uses states/taskmodel.json below.
const QString stateFile = QStringLiteral("states/timer.json");

// An unparsable or non-object document yields an empty object, so a bad write makes the comparison
// fail instead of crashing.
QJsonObject parsedObject(const QByteArray &content)
{
    return QJsonDocument::fromJson(content).object();
}

} // namespace

class TestStatefulEntity : public QObject
{
    Q_OBJECT

    const ManualClock clock;

private slots:
    void repeatedInitWarnsAndKeepsTheFirstLoad()
    {
        TestEnvironment test;
        QVERIFY(test.writeFile(stateFile, R"({"round": 1})"));
        StatefulEntity entity(QStringLiteral("timer"), test.environment(), clock);
        entity.init();
        QCOMPARE(entity.getState(), QJsonObject({ { "round", 1 } }));

        QVERIFY(test.writeFile(stateFile, R"({"round": 2})"));
        // getState returns a reference, so this edit changes the state the entity holds.
        entity.getState()[QStringLiteral("edited")] = true;
        MessageRecorder recorder;
        // The recorder is made after the first init, so it captures only the two repeated calls,
        // each of which warns once.
        entity.init();
        entity.init();

        const QString warning = QStringLiteral("Attempt to initialize state \"timer\" twice");
        QCOMPARE(recorder.messages(QtWarningMsg), QStringList({ warning, warning }));
        // Neither read again nor reset: the edit made after the first load is still there.
        QCOMPARE(entity.getState(), QJsonObject({ { "round", 1 }, { "edited", true } }));
    }

    void syncBeforeInitWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("existing");

        QTest::addRow("no file yet") << QByteArray();
        QTest::addRow("file from an earlier run") << QByteArray(R"({"round": 1})");
    }

    void syncBeforeInitWritesNothing()
    {
        QFETCH(QByteArray, existing);
        TestEnvironment test;
        if (!existing.isEmpty()) {
            QVERIFY(test.writeFile(stateFile, existing));
        }
        // The listing is taken with hidden entries, so a stray temporary file left by a write
        // would also show up as a difference.
        const QStringList before
            = QDir(test.filePath(QStringLiteral("states")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        StatefulEntity entity(QStringLiteral("timer"), test.environment(), clock);
        entity.getState()[QStringLiteral("round")] = 7;
        MessageRecorder recorder;

        // Without init the file was never read, so a write here would replace the earlier run's
        // content with round 7. The entity only warns instead.
        entity.sync();

        QCOMPARE(recorder.messages(QtWarningMsg),
            QStringList { QStringLiteral("State \"timer\" is not initialized!") });
        QCOMPARE(QDir(test.filePath(QStringLiteral("states")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            before);
        // In the "no file yet" row existing is empty, so the file must still be missing or empty.
        QCOMPARE(test.readFile(stateFile), existing);
    }

    void unusableFileGivesEmptyState_data()
    {
        QTest::addColumn<QByteArray>("content");

        QTest::addRow("JSON array") << QByteArray("[1, 2]");
        // An empty value means no file is written at all (see the check in the test below).
        QTest::addRow("no file") << QByteArray();
        QTest::addRow("unparsable") << QByteArray("{\"round\": ");
    }

    void unusableFileGivesEmptyState()
    {
        QFETCH(QByteArray, content);
        TestEnvironment test;
        if (!content.isEmpty()) {
            QVERIFY(test.writeFile(stateFile, content));
        }
        MessageRecorder quiet;
        StatefulEntity entity(QStringLiteral("timer"), test.environment(), clock);

        entity.init();
        QCOMPARE(entity.getState(), QJsonObject());

        // The entity is usable all the same: its next sync replaces the file with an object.
        entity.getState()[QStringLiteral("round")] = 1;
        entity.sync();
        // The file is parsed rather than compared byte for byte, because the test does not fix the
        // written formatting.
        QCOMPARE(parsedObject(test.readFile(stateFile)), QJsonObject({ { "round", 1 } }));
    }

    void stateSurvivesARestart()
    {
        TestEnvironment test;
        MessageRecorder quiet;
        // Non-ASCII text checks that Unicode survives the write and the read.
        const QJsonObject state {
            { "tasks", QJsonArray { "Write – 日本語", "Review" } },
            { "running", true },
        };
        {
            // The inner scope destroys this entity before the second one is made, the way a
            // restart would.
            StatefulEntity entity(QStringLiteral("taskmodel"), test.environment(), clock);
            entity.init();
            entity.getState() = state;
            entity.sync();
        }
        QCOMPARE(parsedObject(test.readFile(QStringLiteral("states/taskmodel.json"))), state);

        StatefulEntity restarted(QStringLiteral("taskmodel"), test.environment(), clock);
        restarted.init();
        QCOMPARE(restarted.getState(), state);
    }

    void inMemoryRunKeepsTheFile()
    {
        // With --in-memory, init still reads the file, but sync must leave it byte for byte as it
        // was.
        TestEnvironment test({ QStringLiteral("--in-memory") });
        QVERIFY(test.writeFile(stateFile, R"({"round": 1})"));
        StatefulEntity entity(QStringLiteral("timer"), test.environment(), clock);

        entity.init();
        QCOMPARE(entity.getState(), QJsonObject({ { "round", 1 } }));
        entity.getState()[QStringLiteral("round")] = 2;
        entity.sync();

        QCOMPARE(test.readFile(stateFile), QByteArray(R"({"round": 1})"));
    }
};

QTEST_GUILESS_MAIN(TestStatefulEntity)
#include "tst_StatefulEntity.moc"
