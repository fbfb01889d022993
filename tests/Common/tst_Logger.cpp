/*
 * Tests the logging path, from Qt message handlers through the Logger singleton's queue to
 * rot47-encoded files on disk, with and without the LoggingWorker thread. Each test gets a fresh
 * TestEnvironment and a log path named for the ManualClock's UTC date, so entries go to a file the
 * test owns. Most tests call flushAll to write the queue on the test thread; LoggingThread starts
 * the worker as the program does, so stopping, pausing and startup cleanup can be checked.
 * LogFile::decodedLines reverses the rotation, so assertions compare clear text.
 */
#include "Common/Logger.h"
#include "Common/LoggingWorker.h"
#include "Common/Rot47.h"
#include "Common/SystemClock.h"
#include "Common/WorkerHandle.h"
#include "FileContent.h"
#include "LogFile.h"
#include "ManualClock.h"
#include "MessageRecorder.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Takes the text by value, so the caller's bytes stay as they are. The rot47 rows show that
// applying it twice restores the input, so the same helper both encodes the expected content and
// decodes what was stored.
QByteArray rotated(QByteArray text)
{
    Common::rot47InPlace(text.data(), static_cast<std::size_t>(text.size()));
    return text;
}

using LogFile::decodedLines;

// Builds a name in the program's own scheme with a fixed time part, so only the date varies
// between files. Tests can then place logs at chosen ages for the cleanup rules.
QString logName(const QDate &date)
{
    return QStringLiteral("tamarune-%1-093000-000.log")
        .arg(date.toString(QStringLiteral("ddMMyyyy")));
}

// The logging worker on a thread of its own, launched as the program launches it.
class LoggingThread
{
public:
    LoggingThread(Common::ISystemEnvironment &environment, Common::IClock &clock, int pauseMs)
    {
        // The worker shares the caller's environment and clock, so a ManualClock passed here
        // decides when its batch pauses end.
        auto worker = std::make_unique<Common::LoggingWorker>(environment, clock);
        worker->setBatchPauseMs(pauseMs);
        // DirectConnection runs the lambda on the worker's thread when it emits stopped. That is
        // why the counter is atomic: stop reads it from the test thread.
        QObject::connect(
            worker.get(), &Common::Worker::stopped, worker.get(), [this] { ++stoppedCount; },
            Qt::DirectConnection);
        // From here on the worker lives on its own low-priority thread. The handle is the only way
        // left to end it.
        handle = Common::WorkerThread::launch(
            std::move(worker), QStringLiteral("Logging"), QThread::LowPriority);
    }

    // Cancels and waits, at most as long as the program does, for the loop to end; true when it
    // reported that once.
    bool stop()
    {
        // Fails both when the join times out and when stopped was emitted zero times or more than
        // once.
        return handle.cancelAndJoin(Common::WorkerHandle::defaultJoinMs) && stoppedCount == 1;
    }

private:
    std::atomic<int> stoppedCount { 0 };
    Common::WorkerHandle handle;
};

// The three states stopEndsTheWorkerInEveryPhase puts the worker in before stopping it.
enum class Phase
{
    Writing,
    Pausing,
    WaitingForLines,
};

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT

private slots:
    // Creating the singleton before the first test keeps its setup out of any single test's
    // output.
    void initTestCase() { Common::Logger::getInstance(); }

    void init()
    {
        test = std::make_unique<TestEnvironment>();
        // Whatever an earlier test left queued goes to that test's file, not to this one's.
        Common::Logger::getInstance().flushAll();
        // The date comes from clock.now() in UTC, so logPath matches the daily file the Logger
        // would pick for that clock.
        logPath = test->filePath(QStringLiteral("logs/") + logName(clock.now().toUTC().date()));
        Common::Logger::getInstance().setLogFilePath(logPath);
    }

    void rot47_data()
    {
        QTest::addColumn<QByteArray>("clear");
        QTest::addColumn<QByteArray>("stored");
        QTest::addRow("letters") << QByteArray("abc") << QByteArray("234");
        // The two ends of the rotated range swap with characters near its middle, showing that
        // rotation wraps around.
        QTest::addRow("ends of the range") << QByteArray("!~") << QByteArray("PO");
        QTest::addRow("spaces and controls stay") << QByteArray("a b\tc") << QByteArray("2 3\t4");
        // Only ASCII bytes in the rotated range change, so multibyte UTF-8 passes through and only
        // the digit is rotated.
        QTest::addRow("UTF-8 stays") << QByteArray("Задача 1") << QByteArray("Задача `");
    }

    void rot47()
    {
        QFETCH(QByteArray, clear);
        QFETCH(QByteArray, stored);
        QCOMPARE(rotated(clear), stored);
        QCOMPARE(rotated(stored), clear);
    }

    void messagesAreStoredRotatedWithThePattern()
    {
        qInfo() << "abc" << QStringLiteral("Задача");
        Common::Logger::getInstance().flushAll();

        const QByteArray stored = FileContent::read(logPath);
        QVERIFY(stored.endsWith("\n"));
        // The raw bytes must hold "abc" already rotated, and the Cyrillic UTF-8 bytes unchanged
        // between the rotated forms of the double quotes that qInfo adds around a QString.
        QVERIFY2(stored.contains(" 234 Q\xD0\x97\xD0\xB0\xD0\xB4\xD0\xB0\xD1\x87\xD0\xB0Q"),
            stored.constData());
        const QStringList lines = decodedLines(logPath);
        QCOMPARE(lines.size(), 1);
        // Checks the whole decoded layout: milliseconds timestamp, level, thread number, a context
        // naming this test function, then " - " and the message.
        const QRegularExpression pattern(QStringLiteral(
            R"(^\d\d:\d\d:\d\d\.\d\d\d info T#\d+ .*TestLogger::messagesAreStoredRotatedWithThePattern.* - abc "Задача"$)"));
        QVERIFY2(pattern.match(lines.first()).hasMatch(), qPrintable(lines.first()));
    }

    void deleteOldLogs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("deleted");

        const QString log = QStringLiteral("tamarune-%1-120000-000.log");
        QTest::addRow("today") << log << 0 << false << false;
        QTest::addRow("29 days ago") << log << 29 << false << false;
        // Thirty days is the first age that is removed; the 29-day row just above is kept.
        QTest::addRow("30 days ago") << log << 30 << false << true;
        QTest::addRow("a year ago") << log << 365 << false << true;
        // A name that fits the glob but whose date cannot be read as a date is kept, not treated
        // as old.
        QTest::addRow("date that does not parse")
            << QStringLiteral("tamarune-99999999-000000-000.log") << 0 << false << false;
        QTest::addRow("other extension")
            << QStringLiteral("tamarune-%1.txt") << 400 << false << false;
        QTest::addRow("other prefix")
            << QStringLiteral("hatchkit-%1-120000-000.log") << 400 << false << false;
        QTest::addRow("prefix in capitals")
            << QStringLiteral("TAMARUNE-%1-120000-000.log") << 400 << false << false;
        // A directory whose name fits the pattern and date must survive, so only files are
        // removed.
        QTest::addRow("folder") << log << 400 << true << false;
    }

    void deleteOldLogs()
    {
        QFETCH(QString, name);
        QFETCH(int, daysAgo);
        QFETCH(bool, folder);
        QFETCH(bool, deleted);

        const QString dir = test->filePath(QStringLiteral("logs"));
        // The data rows carry a %1 placeholder that is filled with the date daysAgo days back,
        // formatted ddMMyyyy.
        const QString path = dir + QLatin1Char('/')
            + name.arg(clock.now().date().addDays(-daysAgo).toString(QStringLiteral("ddMMyyyy")));
        QVERIFY(folder ? QDir().mkpath(path)
                       : test->writeFile(
                           QFileInfo(path).fileName().prepend(QStringLiteral("logs/")), "x"));

        Common::LoggingWorker worker(test->environment(), clock);
        // Nothing is passed in the third argument here, so each row depends only on the name
        // pattern and the age.
        worker.deleteOldLogs(dir, { QStringLiteral("tamarune-*.log") }, {});
        QCOMPARE(!QFileInfo::exists(path), deleted);
    }

    void installerLogsAgeLikeTheProgramsOwn()
    {
        const QDate today = clock.now().date();
        const auto name = [today](const char *prefix, int daysAgo) {
            return QStringLiteral("logs/%1-%2-120000-000.log")
                .arg(QLatin1String(prefix), today.addDays(-daysAgo).toString("ddMMyyyy"));
        };
        // Files named for the installer are removed at the same 30-day age as the program's own
        // logs.
        const QStringList old { name("hatchkit", 30), name("hatchkit", 400),
            name("tamarune", 400) };
        // A name without a date part is kept even though its prefix is the installer's.
        const QStringList kept { name("hatchkit", 29), "logs/hatchkit.log" };
        for (const QString &file : old + kept) {
            QVERIFY(test->writeFile(file, "x"));
        }
        Common::LoggingWorker worker(test->environment(), clock);
        worker.removeOldLogs();
        for (const QString &file : old) {
            QVERIFY2(!QFileInfo::exists(test->filePath(file)), qPrintable(file));
        }
        for (const QString &file : kept) {
            QVERIFY2(QFileInfo::exists(test->filePath(file)), qPrintable(file));
        }
    }

    void cleanUpRunsAtStartOnTheLoggingThread()
    {
        // The current file carries an old date in its name; only being excluded keeps it.
        const QString dir = test->filePath(QStringLiteral("logs"));
        // At 40 days this file is older than the 30-day limit, so the cleanup would remove it if
        // it were not the current log file.
        const QString current = dir + QLatin1Char('/') + logName(clock.now().date().addDays(-40));
        const QString old = dir + QLatin1Char('/') + logName(clock.now().date().addDays(-30));
        const QString recent = dir + QLatin1Char('/') + logName(clock.now().date().addDays(-29));
        Common::Logger::getInstance().setLogFilePath(current);
        for (const QString &path : { current, old, recent }) {
            QVERIFY(test->writeFile(QStringLiteral("logs/") + QFileInfo(path).fileName(), "x"));
        }

        // Nothing logged, no batch written: a run that ends or crashes early cleans up too.
        LoggingThread worker(test->environment(), clock, 700);
        // QTRY_VERIFY polls, because the removal happens on the worker thread at startup, not in
        // this thread.
        QTRY_VERIFY(!QFileInfo::exists(old));
        QVERIFY(QFileInfo::exists(recent));
        QVERIFY(QFileInfo::exists(current));
        QVERIFY(worker.stop());
        // The worker records that it skipped the current file, and that line is itself written to
        // the current file before the stop completes.
        QVERIFY(!decodedLines(current).filter("Skipping \"" + current + '"').isEmpty());
    }

    void linesAreEscapedAndPrivate_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        QTest::addRow("plain") << "Request failed: Not Found"
                               << "Request failed: Not Found";
        QTest::addRow("terminal title and clear screen")
            << "Request failed: \x1b]0;owned\x07\x1b[2J"
            << "Request failed: \\x1b]0;owned\\x07\\x1b[2J";
        QTest::addRow("newline and carriage return") << "one\r\ntwo"
                                                     << "one\\x0d\\x0atwo";
        QTest::addRow("tab stays") << "a\tb"
                                   << "a\tb";
        QTest::addRow("C1 control sequence introducer")
            << QStringLiteral("x\u009b2Jy") << "x\\u009b2Jy";
        QTest::addRow("delete") << "a\x7f"
                                << "a\\x7f";
        QTest::addRow("other text stays")
            << QStringLiteral("Задача é") << QStringLiteral("Задача é");
    }

    void linesAreEscapedAndPrivate()
    {
        QFETCH(QString, message);
        QFETCH(QString, stored);
        qInfo().noquote() << message;
        Common::Logger::getInstance().flushAll();

        const QStringList lines = decodedLines(logPath);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().endsWith(" - " + stored), qPrintable(lines.first()));
        // Masking off the owner and user read and write bits must leave nothing, so neither the
        // group nor others get any access to the log.
        QCOMPARE(QFileInfo(logPath).permissions()
                & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
            QFile::Permissions());
    }

    void batchStartsOnALineOfItsOwn()
    {
        // What a full disk leaves: the last write of a batch cut off mid-line.
        QVERIFY(test->writeFile(QStringLiteral("logs/") + QFileInfo(logPath).fileName(),
            rotated("12:00:00.000 info T")));
        qInfo() << "after the disk had room again";
        Common::Logger::getInstance().flushAll();

        const QStringList lines = decodedLines(logPath);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first(), QStringLiteral("12:00:00.000 info T"));
        QVERIFY2(
            lines.last().endsWith(" - after the disk had room again"), qPrintable(lines.last()));
    }

    void loggingStoppedIsTheLastLine()
    {
        LoggingThread worker(test->environment(), clock, 700);
        qInfo() << "before the stop";
        QVERIFY(worker.stop());

        const QStringList lines = decodedLines(logPath);
        QVERIFY2(lines.size() >= 2, qPrintable(lines.join('\n')));
        QVERIFY(lines.at(lines.size() - 2).endsWith(QStringLiteral(" - before the stop")));
        QCOMPARE(lines.constLast(), QStringLiteral("Logging stopped."));

        // What is logged after the stop waits for the final flush at exit.
        qInfo() << "after the stop";
        // After the worker stops, new lines stay queued and do not reach the file until flushAll
        // runs.
        QCOMPARE(decodedLines(logPath).constLast(), QStringLiteral("Logging stopped."));
        Common::Logger::getInstance().flushAll();
        QVERIFY(decodedLines(logPath).constLast().endsWith(QStringLiteral(" - after the stop")));
    }

    void stopEndsTheWorkerInEveryPhase_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addRow("writing a large batch") << int(Phase::Writing);
        QTest::addRow("pausing between batches") << int(Phase::Pausing);
        QTest::addRow("waiting for lines") << int(Phase::WaitingForLines);
    }

    void stopEndsTheWorkerInEveryPhase()
    {
        QFETCH(int, phase);
        constexpr int pauseMs = 700;
        if (Phase(phase) == Phase::Writing) {
            // Queued before the worker starts, these lines make its first batch large, so the stop
            // arrives while it is still writing.
            for (int i = 0; i < 100000; ++i) {
                qInfo("bulk %d", i);
            }
        }
        {
            LoggingThread worker(test->environment(), clock, pauseMs);
            if (Phase(phase) != Phase::Writing) {
                qInfo() << "first batch";
                QTRY_VERIFY(decodedLines(logPath).value(0).endsWith(" - first batch"));
                // Only the clock ends the pause.
                QTRY_COMPARE(clock.activeTimerCount(), 1);
            }
            if (Phase(phase) == Phase::WaitingForLines) {
                // Advancing by exactly pauseMs ends the pause. The worker then waits for a new
                // line instead of a timer.
                clock.advance(pauseMs);
                // The pause is over and its timer gone: the next batch waits for a line.
                QTRY_COMPARE(clock.timerCount(), 0);
            }
            QVERIFY(worker.stop());
        }
        // The stop must also cancel a pending pause timer; none may remain once the worker is
        // gone.
        QCOMPARE(clock.timerCount(), 0);
        QCOMPARE(decodedLines(logPath).constLast(), QStringLiteral("Logging stopped."));
    }

    void concurrentLinesAreNeitherLostNorReordered()
    {
        constexpr int threadCount = 4;
        constexpr int linesPerThread = 50000;
        // Short pauses, so that batches are swapped out while the threads append.
        Common::SystemClock realClock;
        // A real clock with one millisecond pauses makes the worker swap batches often while the
        // four threads are still appending.
        LoggingThread worker(test->environment(), realClock, 1);
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < linesPerThread; ++i) {
                    qInfo("line %d %d", t, i);
                }
            });
        }
        for (std::thread &thread : threads) {
            thread.join();
        }
        QVERIFY(worker.stop());

        // Holds, for each thread, the next index expected. A gap or swap within any thread's lines
        // fails at that line.
        QVector<int> next(threadCount, 0);
        int total = 0;
        const QRegularExpression pattern(QStringLiteral(" - line (\\d) (\\d+)$"));
        for (const QString &line : decodedLines(logPath)) {
            const QRegularExpressionMatch match = pattern.match(line);
            if (!match.hasMatch()) {
                // Lines from other sources, such as the final "Logging stopped.", are skipped.
                continue;
            }
            const int t = match.captured(1).toInt();
            const int i = match.captured(2).toInt();
            QVERIFY2(i == next[t], qPrintable(line));
            ++next[t];
            ++total;
        }
        // Four threads times 50000 lines gives 200000; any line lost or written twice changes this
        // count.
        QCOMPARE(total, threadCount * linesPerThread);
    }

    void crashPathWritesWithoutTheWorker()
    {
        qWarning() << "queued before the crash";
        // The emergency line is written as given, not rotated. It comes first in the file even
        // though the warning was queued earlier.
        Common::Logger::getInstance().emergencyLogLine("#0 0x1234 in crashingFunction\n");
        Common::Logger::getInstance().emergencyFlush();

        const QByteArray stored = FileContent::read(logPath);
        const QList<QByteArray> lines = stored.split('\n');
        QCOMPARE(lines.at(0), QByteArray("#0 0x1234 in crashingFunction"));
        // The queued warning follows in rotated form, so emergencyFlush writes out the queue
        // without the worker.
        QVERIFY(rotated(lines.at(1)).endsWith(" - queued before the crash"));
    }

private:
    // Unlike the environment, this clock lives as long as the test object and is not reset by
    // init, so its timers and time carry from one test to the next.
    ManualClock clock;
    std::unique_ptr<TestEnvironment> test;
    QString logPath;
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_Logger.moc"
