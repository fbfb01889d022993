// Crashes as the program reports them. A child process crashes on command, or the real program
// is killed from outside, and the test reads what the crash left behind: the exit code, the
// stack lines in the log and on standard error, and the dump, through the eyes of obj2yaml and
// of lldb, the way a developer would open it.

#include "Common/Rot47.h"
#include "LogFile.h"

#include "FileContent.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The tests expect every handled crash to end with this exit code and a normal exit status; a
// death by signal would show up as CrashExit instead.
constexpr int crashExitCode = 3;
// From the moment the child starts to crash to its end: the report is bounded by a watchdog.
constexpr qint64 reportBudgetMs = 5000;
// This bounds how long a child or the program may run, and how long start-up may take to settle,
// before the test stops waiting.
constexpr int processTimeoutMs = 60000;
// This bounds each external tool run. After it, the tool is killed and whatever it printed so far
// is returned.
constexpr int toolTimeoutMs = 120000;
// Marks the rows whose crash has no reason value to check. Both the headline built in
// crashIsReported and verifyDump skip the reason part for it.
constexpr int noReason = -1;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// True when the compiler built this test with AddressSanitizer or ThreadSanitizer, as it signals
// through these predefined macros.
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

} // namespace

// UBSan reports a store through a null pointer and a division by zero, and ASan an allocation
// beyond its limit, and each ends the process itself: no signal reaches the crash handler.
#define SKIP_WHERE_SANITIZERS_CATCH_IT(caught)                                                     \
    if (sanitized && (caught)) {                                                                   \
        QSKIP("the sanitizers catch this fault first and end the process their own way");          \
    }

namespace {

// glibc's sigabbrev_np returns the name without its prefix, so 11 becomes "SIGSEGV", the form both
// the report headline and lldb's stop reason use.
QByteArray signalName(int signalNumber)
{
    return QByteArray("SIG") + sigabbrev_np(signalNumber);
}

// Returns only standard output and drops standard error. When the tool cannot start or times out,
// the result is whatever was printed, possibly nothing, so a caller's contains check fails instead
// of hanging.
QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(toolTimeoutMs)) {
        // After the timeout the tool is killed, then waited for, so the QProcess is not destroyed
        // while the tool still runs.
        tool.kill();
        tool.waitForFinished();
    }
    return tool.readAllStandardOutput();
}

// Takes its argument by value, so the caller's bytes stay as they were; the rot47 pass runs over
// the whole copy.
QByteArray unrotated(QByteArray text)
{
    Common::rot47InPlace(text.data(), static_cast<std::size_t>(text.size()));
    return text;
}

// The frames of a crash report: "module(symbol+0xoffset) [0xaddress]".
QByteArrayList stackLines(const QByteArray &text)
{
    // Compiled once for all calls. The match is made line by line after splitting on newlines: a
    // frame starts with a non-space and ends in a bracketed lowercase hex address, so indented
    // text and other report lines are skipped.
    static const QRegularExpression frame(QStringLiteral("^\\S.*\\[0x[0-9a-f]+\\]$"));
    QByteArrayList frames;
    for (const QByteArray &line : text.split('\n')) {
        if (frame.match(QString::fromLatin1(line)).hasMatch()) {
            frames << line;
        }
    }
    return frames;
}

// Reads the build-id note that readelf -n prints. It returns the hex digits upper-cased so they
// can be joined straight onto the CodeView record text that verifyDump searches for.
QByteArray buildIdOf(const QString &binary)
{
    const QByteArray notes = runTool(QStringLiteral("readelf"), { QStringLiteral("-n"), binary });
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("Build ID: ([0-9a-f]+)"))
              .match(QString::fromLatin1(notes));
    return match.captured(1).toLatin1().toUpper();
}

// Holds what crashChild gathers from one child run. The defaults describe a run that never ended
// (CrashExit, exit code -1, reportMs -1) until crashChild fills them in.
struct Crashed
{
    bool finished = false;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    // Milliseconds from the moment "crashing" appeared on the child's standard output to the
    // child's end, or -1 when that line never appeared.
    qint64 reportMs = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

// Every test starts its child with fresh data and user folders under one temporary directory, so a
// test never sees another's logs or dumps. onlyLog and onlyDump return empty whenever a folder
// holds anything but exactly one file.
class TestCrashHandler : public QObject
{
    Q_OBJECT

private slots:
    // Any failure here stops the whole run, because every dump check depends on the scratch
    // directory and both tools. The runtime folder is shared by all children, and its permissions
    // are narrowed to owner read, write and search before any child starts.
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        QVERIFY2(QFileInfo(QStringLiteral(LLDB_PROGRAM)).isExecutable(), "lldb is not installed");
        QVERIFY2(QFileInfo(QStringLiteral(OBJ2YAML_PROGRAM)).isExecutable(),
            "obj2yaml is not installed");
        runtimeDir = newFolder(QStringLiteral("runtime"));
        QVERIFY(QFile::setPermissions(
            runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // Each row gives: the child's mode; the signal expected in the headline and the dump; the
    // reason expected in both, or noReason to skip it; a function that must appear in the report's
    // frames and in lldb's backtrace; and whether sanitizer builds skip the row.
    void crashIsReported_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<bool>("sanitizersCatchIt");

        QTest::addRow("null write on the GUI thread") << QStringLiteral("null-write") << SIGSEGV
                                                      << 11 << QByteArray("crashNullWrite") << true;
        QTest::addRow("null write on a worker thread")
            << QStringLiteral("worker-null-write") << SIGSEGV << 11 << QByteArray("crashNullWrite")
            << true;
        QTest::addRow("stack overflow on a worker thread")
            << QStringLiteral("worker-stack-overflow") << SIGSEGV << 11
            << QByteArray("overflowStack") << false;
        QTest::addRow("stack overflow on a thread that Qt started")
            << QStringLiteral("pool-stack-overflow") << SIGSEGV << 11 << QByteArray("overflowStack")
            << false;
        QTest::addRow("abort()") << QStringLiteral("abort") << SIGABRT << 7
                                 << QByteArray("crashAbort") << false;
        QTest::addRow("qFatal") << QStringLiteral("qfatal") << SIGABRT << 7
                                << QByteArray("crashFatal") << false;
        QTest::addRow("uncaught exception") << QStringLiteral("uncaught-exception") << SIGABRT << 1
                                            << QByteArray("crashUncaughtException") << false;
        QTest::addRow("integer division by zero")
            << QStringLiteral("divide-by-zero") << SIGFPE << noReason
            << QByteArray("crashDivideByZero") << true;
        QTest::addRow("illegal instruction") << QStringLiteral("illegal-instruction") << SIGILL << 9
                                             << QByteArray("crashIllegalInstruction") << false;
        QTest::addRow("SIGBUS") << QStringLiteral("bus-error") << SIGBUS << noReason
                                << QByteArray("crashBusError") << false;
        QTest::addRow("failed allocation") << QStringLiteral("allocation-failure") << SIGABRT << 4
                                           << QByteArray("crashAllocationFailure") << true;
    }

    void crashIsReported()
    {
        QFETCH(QString, mode);
        QFETCH(int, signalNumber);
        QFETCH(int, reason);
        QFETCH(QByteArray, function);
        QFETCH(bool, sanitizersCatchIt);
        SKIP_WHERE_SANITIZERS_CATCH_IT(sanitizersCatchIt);

        // A new folder for each row, so onlyLog and onlyDump find this run's files only.
        const QString dataHome = newFolder(QStringLiteral("data"));
        const Crashed run = crashChild(mode, dataHome);
        QVERIFY2(run.finished, run.err.constData());
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, crashExitCode);
        // Fails when the report took longer than the budget; the failure message is the measured
        // milliseconds.
        QVERIFY2(run.reportMs < reportBudgetMs, qPrintable(QString::number(run.reportMs)));

        const QByteArray log = onlyLog(dataHome);
        // The headline is a regular expression, so parentheses are escaped. For the null-write row
        // it becomes "Crash: signal 11 \(SIGSEGV\).*, reason 11"; for the uncaught exception it is
        // the exception text followed by ".*, reason 1".
        QByteArray headline = "Crash: ";
        if (mode == QLatin1String("uncaught-exception")) {
            headline += "uncaught exception St13runtime_error: crash test: nobody catches this";
        } else if (mode == QLatin1String("allocation-failure")) {
            headline += "memory allocation failed";
        } else {
            headline += "signal " + QByteArray::number(signalNumber) + " \\("
                + signalName(signalNumber) + "\\)";
        }
        // The reason goes after ".*", so the headline still matches whatever the report prints
        // between the cause and the reason.
        if (reason != noReason) {
            headline += ".*, reason " + QByteArray::number(reason);
        }
        verifyReport(log, headline, function);
        // The same lines on standard error, for whoever started the program from a terminal.
        verifyReport(run.err, headline, function);
        if (mode == QLatin1String("qfatal")) {
            // Queued, not yet written by the logging thread: the crash path wrote it.
            QVERIFY2(unrotated(log).contains(" fatal T#"), log.constData());
            QVERIFY2(unrotated(log).contains("crash test: a fatal message"), log.constData());
        }

        // The child binary is passed so that the dump's module record and lldb's symbols are
        // checked against the very program that crashed.
        verifyDump(onlyDump(dataHome, QStringLiteral("crashes")), QStringLiteral(CRASH_CHILD),
            signalNumber, reason, function);
    }

    // A worker aborts while the GUI thread is elsewhere, and the dump must carry the stacks of
    // both. This is counted through the "thread #" headers that lldb's bt all prints.
    void everyThreadIsInTheDump()
    {
        const QString dataHome = newFolder(QStringLiteral("data"));
        const Crashed run = crashChild(QStringLiteral("worker-abort"), dataHome);
        QVERIFY2(run.finished, run.err.constData());
        QCOMPARE(run.exitCode, crashExitCode);

        const QString dump = onlyDump(dataHome, QStringLiteral("crashes"));
        verifyDump(dump, QStringLiteral(CRASH_CHILD), SIGABRT, 7, "crashAbort");
        // The crashed worker first, the GUI thread among the others, down to main.
        const QString threads = allBacktraces(dump, QStringLiteral(CRASH_CHILD));
        // At least two threads: the crashed worker and the GUI thread.
        QVERIFY2(threads.count(QStringLiteral("thread #")) >= 2, qPrintable(threads));
        QVERIFY2(threads.contains(QStringLiteral("crash_child`main")), qPrintable(threads));
    }

    // The current time makes the secret unique, so nothing else in the dump can match it by
    // chance. The secret goes in both as an environment value and as the start of an extra
    // argument.
    void commandLineAndEnvironmentStayOutOfTheDump()
    {
        const QByteArray secret
            = "tamarune-secret-" + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
        const QString dataHome = newFolder(QStringLiteral("data"));
        QProcessEnvironment environment = environmentFor(newUser(), dataHome);
        environment.insert(QStringLiteral("TAMARUNE_TEST_TOKEN"), QString::fromLatin1(secret));
        const Crashed run = crashChild(
            QStringLiteral("abort"), environment, { QString::fromLatin1(secret + "-argument") });
        QVERIFY2(run.finished, run.err.constData());
        QCOMPARE(run.exitCode, crashExitCode);

        const QString dump = onlyDump(dataHome, QStringLiteral("crashes"));
        const QByteArray bytes = FileContent::read(dump);
        QVERIFY(!bytes.isEmpty());
        // A search of the raw file bytes. The argument begins with the secret, so this one search
        // covers both the argument and the variable's value.
        QVERIFY(!bytes.contains(secret));
        QVERIFY(!bytes.contains(QByteArray("TAMARUNE_TEST_TOKEN")));
        // What stays is enough to walk the GUI thread's stack down to main.
        QVERIFY2(allBacktraces(dump, QStringLiteral(CRASH_CHILD))
                     .contains(QStringLiteral("crash_child`main")),
            qPrintable(dump));
    }

    // Twelve aborts run in a row into one data home. After each, the dump count must be i + 1
    // capped at ten: 10 after the 10th, 11th and 12th crash, so the oldest dumps must have been
    // removed.
    void theNewestDumpsStay()
    {
        // More crashing starts than dumps are kept, most of them in the same second.
        const QString dataHome = newFolder(QStringLiteral("data"));
        const QString crashes = dataHome + QStringLiteral("/Tamarune/crashes");
        constexpr int starts = 12;
        for (int i = 0; i < starts; ++i) {
            const Crashed run = crashChild(QStringLiteral("abort"), dataHome);
            QVERIFY2(run.finished, run.err.constData());
            QCOMPARE(run.exitCode, crashExitCode);
            QCOMPARE(QDir(crashes).entryList({ QStringLiteral("*.dmp") }, QDir::Files).size(),
                std::min(i + 1, 10));
        }
        // QDir::Time sorts the newest first, so constFirst is the latest dump. Its name may carry
        // a -N suffix when another dump was named within the same second.
        const QFileInfoList dumps
            = QDir(crashes).entryInfoList({ QStringLiteral("*.dmp") }, QDir::Files, QDir::Time);
        QVERIFY2(QRegularExpression(QStringLiteral("^Tamarune_\\d{8}_\\d{6}(-\\d+)?\\.dmp$"))
                     .match(dumps.constFirst().fileName())
                     .hasMatch(),
            qPrintable(dumps.constFirst().fileName()));
    }

    // Two threads fault in one child. The log must hold exactly one "Crash: " headline, and the
    // report and dump must describe a null write.
    void twoThreadsCrashingGiveOneReport()
    {
        SKIP_WHERE_SANITIZERS_CATCH_IT(true); // null writes
        const QString dataHome = newFolder(QStringLiteral("data"));
        const Crashed run = crashChild(QStringLiteral("two-threads"), dataHome);
        QVERIFY2(run.finished, run.err.constData());
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, crashExitCode);

        const QByteArray log = onlyLog(dataHome);
        // Counted in the raw log bytes, the same text verifyReport searches for the headline.
        QCOMPARE(log.count("Crash: "), 1);
        verifyReport(log, "Crash: signal 11 \\(SIGSEGV\\)", "crashNullWrite");
        verifyDump(onlyDump(dataHome, QStringLiteral("crashes")), QStringLiteral(CRASH_CHILD),
            SIGSEGV, 11, "crashNullWrite");
    }

    void installingTwiceChangesNothing()
    {
        SKIP_WHERE_SANITIZERS_CATCH_IT(true); // null writes
        const QString dataHome = newFolder(QStringLiteral("data"));
        // Set one second back because the dump name's timestamp has whole-second resolution.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const Crashed run = crashChild(QStringLiteral("install-twice"), dataHome);
        QVERIFY2(run.finished, run.err.constData());
        QCOMPARE(run.exitCode, crashExitCode);

        // The dump has the first installation's name, folder and time.
        const QString dump = onlyDump(dataHome, QStringLiteral("crashes"));
        QVERIFY(!dump.isEmpty());
        // mid(9) drops the nine-character name prefix before the timestamp, leaving the
        // "yyyyMMdd_HHmmss" part to parse.
        const QDateTime named = QDateTime::fromString(
            QFileInfo(dump).completeBaseName().mid(9), QStringLiteral("yyyyMMdd_HHmmss"));
        QVERIFY2(named >= before && named <= QDateTime::currentDateTime(), qPrintable(dump));
        // The folder given to the second installation must stay empty.
        QVERIFY(QDir(dataHome + QStringLiteral("/Tamarune/elsewhere")).isEmpty());
        verifyReport(onlyLog(dataHome), "Crash: signal 11", "crashNullWrite");
    }

    void failingReportStillEnds_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addRow("crash inside the report") << QStringLiteral("crash-in-report");
        QTest::addRow("report that hangs: the watchdog ends it")
            << QStringLiteral("hanging-report");
    }

    // Only the ending is checked here: a normal exit with crashExitCode within processTimeoutMs,
    // whether the report crashed or hung. The log and the dump are not looked at.
    void failingReportStillEnds()
    {
        QFETCH(QString, mode);
        SKIP_WHERE_SANITIZERS_CATCH_IT(true); // null writes
        const Crashed run = crashChild(mode, newFolder(QStringLiteral("data")));
        QVERIFY2(run.finished, run.err.constData());
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, crashExitCode);
    }

    // An empty thread means the GUI thread; "Logging" is compared with a thread's name under
    // /proc. SIGTERM must end the program with exit code 0 and leave no crash report.
    void programEndsBySignal_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QByteArray>("thread");
        QTest::addColumn<int>("exitCode");
        QTest::addRow("SIGSEGV from outside is a crash")
            << SIGSEGV << QByteArray() << crashExitCode;
        QTest::addRow("SIGABRT from outside is a crash")
            << SIGABRT << QByteArray() << crashExitCode;
        QTest::addRow("SIGSEGV to a worker is a crash")
            << SIGSEGV << QByteArray("Logging") << crashExitCode;
        QTest::addRow("SIGTERM is an orderly quit") << SIGTERM << QByteArray() << 0;
    }

    // Runs the real program, waits for start-up to settle, signals a single thread with tgkill,
    // then reads the decoded log and the dump.
    void programEndsBySignal()
    {
        QFETCH(int, signalNumber);
        QFETCH(QByteArray, thread);
        QFETCH(int, exitCode);

        const QString dataHome = newFolder(QStringLiteral("data"));
        QProcess program;
        program.setProcessEnvironment(environmentFor(newUser(), dataHome));
        program.start(QStringLiteral(TAMARUNE_BINARY), QStringList());
        QVERIFY(program.waitForStarted(processTimeoutMs));
        // Once start-up has settled: the modules are listed again after the first frame, whose
        // icons load plugins, and a signal that found the program inside one of them before that
        // would leave the debugger without a way back to main.
        QTRY_VERIFY_WITH_TIMEOUT(
            unrotated(onlyLog(dataHome)).count("A crash dump lists ") == 2, processTimeoutMs);

        // To one thread, the GUI thread unless another is named: the kernel hands a signal sent
        // to the whole process to any thread that does not block it.
        const auto pid = static_cast<pid_t>(program.processId());
        const pid_t target = thread.isEmpty() ? pid : threadNamed(pid, thread);
        QVERIFY(target > 0);
        // tgkill returns 0 once the signal is queued to that thread of that process, and -1 when
        // the thread is gone or the signal is invalid.
        QCOMPARE(::syscall(SYS_tgkill, pid, target, signalNumber), 0L);
        QVERIFY(program.waitForFinished(processTimeoutMs));
        const QByteArray err = program.readAllStandardError();
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, err.constData());
        QCOMPARE(program.exitCode(), exitCode);

        // As a user or a developer reads it: the crash lines among the decoded log lines.
        const QByteArray log = runTool(QStringLiteral(TAMARUNE_LOGCAT), { onlyLogPath(dataHome) });
        // The decoded log must show that the main view loaded before the signal arrived.
        QVERIFY2(log.contains(" - Loaded main view\n"), log.constData());
        // The orderly quit leaves no headline in the log and no file in the crashes folder;
        // nothing else is checked.
        if (exitCode == 0) {
            QVERIFY2(!log.contains("Crash: "), log.constData());
            QVERIFY(QDir(dataHome + QStringLiteral("/Tamarune/crashes")).isEmpty());
            return;
        }
        // The crashed thread's stack leads to main on the GUI thread, to the worker's loop on a
        // worker.
        const QByteArray function = thread.isEmpty() ? "main" : "WorkerThread::run";
        // The sender is this test process, so the headline must name this process's pid. The
        // frames must show main for the GUI thread, or a WorkerThread frame for a worker.
        verifyReport(log,
            "Crash: signal " + QByteArray::number(signalNumber) + " \\(" + signalName(signalNumber)
                + "\\).*, sent by process "
                + QByteArray::number(QCoreApplication::applicationPid()),
            thread.isEmpty() ? function : "WorkerThread");
        const QString dump = onlyDump(dataHome, QStringLiteral("crashes"));
        // The reason expected here is 11 for SIGSEGV and 7 for SIGABRT, the same values the child
        // rows use for those signals.
        verifyDump(dump, QStringLiteral(TAMARUNE_BINARY), signalNumber,
            signalNumber == SIGSEGV ? 11 : 7, function);
        const QString threads = allBacktraces(dump, QStringLiteral(TAMARUNE_BINARY));
        // Even when a worker was signalled, bt all must reach the program's main on the GUI
        // thread.
        QVERIFY2(threads.contains(QStringLiteral("tamarune`main")), qPrintable(threads));
        // Loaded by the QML engine after crash reporting was installed, and for the icons after
        // the first frame, and listed all the same.
        const QByteArray streams = runTool(QStringLiteral(OBJ2YAML_PROGRAM), { dump });
        QVERIFY(streams.contains("/qml/QtQuick.2/libqtquick2plugin.so'"));
        QVERIFY(streams.contains("/plugins/iconengines/libqsvgicon.so'"));
    }

private:
    // Each call gets a fresh user from newUser and passes no extra arguments.
    Crashed crashChild(const QString &mode, const QString &dataHome)
    {
        return crashChild(mode, environmentFor(newUser(), dataHome), {});
    }

    // Polls every 20 ms instead of making one blocking wait, so standard output is read as it
    // arrives and the clock starts the moment "crashing" shows up. A child still running after
    // processTimeoutMs is killed and reported with finished false.
    Crashed crashChild(const QString &mode, const QProcessEnvironment &environment,
        const QStringList &moreArguments)
    {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(CRASH_CHILD), QStringList { mode } + moreArguments);
        Crashed run;
        QElapsedTimer sinceCrashing;
        QDeadlineTimer deadline(processTimeoutMs);
        while (child.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            child.waitForFinished(20);
            run.out += child.readAllStandardOutput();
            // Started only once, because isValid stays true after start.
            if (!sinceCrashing.isValid() && run.out.contains("crashing\n")) {
                sinceCrashing.start();
            }
        }
        run.finished = child.state() == QProcess::NotRunning;
        if (!run.finished) {
            child.kill();
            child.waitForFinished();
        }
        run.reportMs = sinceCrashing.isValid() ? sinceCrashing.elapsed() : -1;
        run.exitStatus = child.exitStatus();
        run.exitCode = child.exitCode();
        // Picks up what arrived after the last poll. Standard error is read only after the child
        // has ended.
        run.out += child.readAllStandardOutput();
        run.err = child.readAllStandardError();
        return run;
    }

    // The headline (a regular expression) and at least three frames, one of them in function.
    void verifyReport(
        const QByteArray &text, const QByteArray &headline, const QByteArray &function)
    {
        // With MultilineOption, the headline must start some line of the raw text. Failure
        // messages show only the last 6000 bytes.
        const QRegularExpression headlinePattern(
            QString::fromLatin1("^" + headline), QRegularExpression::MultilineOption);
        QVERIFY2(headlinePattern.match(QString::fromLatin1(text)).hasMatch(),
            qPrintable(QString::fromLatin1(headline + "\nnot in:\n" + text.right(6000))));
        // The function is matched as a plain substring of each frame, unlike the headline, which
        // is a pattern.
        const QByteArrayList frames = stackLines(text);
        QVERIFY2(frames.size() >= 3, text.right(6000).constData());
        const bool named = std::any_of(frames.cbegin(), frames.cend(),
            [&function](const QByteArray &frame) { return frame.contains(function); });
        QVERIFY2(
            named, qPrintable(QString::fromLatin1(function + " not in:\n" + frames.join('\n'))));
    }

    // A dump is checked three ways: its file name, the streams obj2yaml lists, and the backtrace
    // lldb prints when it opens the dump together with the binary.
    void verifyDump(const QString &dump, const QString &binary, int signalNumber, int reason,
        const QByteArray &function)
    {
        QVERIFY2(!dump.isEmpty(), "no dump");
        QVERIFY2(QRegularExpression(QStringLiteral("^Tamarune_\\d{8}_\\d{6}(-\\d+)?\\.dmp$"))
                     .match(QFileInfo(dump).fileName())
                     .hasMatch(),
            qPrintable(dump));

        const QByteArray streams = runTool(QStringLiteral(OBJ2YAML_PROGRAM), { dump });
        // Each of these stream types must appear. The spacing copies obj2yaml's alignment of the
        // field values.
        for (const char *type :
            { "SystemInfo", "ThreadList", "ModuleList", "MemoryList", "Exception" }) {
            QVERIFY2(streams.contains(QByteArray("Type:            ") + type), type);
        }
        // The exception code is the signal number in upper-case hex, so 11 gives "0xB". The
        // reason, when there is one, is parameter 0, so 7 gives "0x7".
        QVERIFY2(streams.contains(
                     "Exception Code:  0x" + QByteArray::number(signalNumber, 16).toUpper()),
            streams.left(4000).constData());
        if (reason != noReason) {
            QVERIFY(
                streams.contains("Parameter 0:     0x" + QByteArray::number(reason, 16).toUpper()));
        }
        // The program's own module, with its build id in the record that debuggers match.
        const QByteArray module = "Module Name:     '"
            + QFileInfo(binary).canonicalFilePath().toUtf8()
            + "'\n        CodeView Record: 4C457042" + buildIdOf(binary);
        // The path is compared after canonicalFilePath resolves symbolic links, and the record
        // prefix is followed directly by the id from buildIdOf.
        QVERIFY2(streams.contains(module), module.constData());

        // --no-lldbinit keeps the user's lldb settings out of the output. "thread backtrace"
        // prints the selected thread, whose stop reason must be the signal.
        const QString lldbOutput = QString::fromUtf8(runTool(QStringLiteral(LLDB_PROGRAM),
            { QStringLiteral("--batch"), QStringLiteral("--no-lldbinit"), QStringLiteral("--core"),
                dump, binary, QStringLiteral("-o"), QStringLiteral("thread backtrace") }));
        QVERIFY2(lldbOutput.contains(QStringLiteral("stop reason = signal ")
                     + QLatin1String(signalName(signalNumber))),
            qPrintable(lldbOutput));
        // Matches a line such as "frame #3: 0x0000555555555123 crash_child`crashAbort", with an
        // optional qualifier before the function. \b stops crashAbort from matching a longer name
        // that starts with it.
        const QRegularExpression frame(
            QStringLiteral("frame #\\d+: 0x[0-9a-f]+ %1`(\\S+::)?%2\\b")
                .arg(QRegularExpression::escape(QFileInfo(binary).fileName()),
                    QString::fromLatin1(function)));
        QVERIFY2(frame.match(lldbOutput).hasMatch(), qPrintable(lldbOutput));
    }

    // The id of the process's thread of that name, 0 when there is none.
    static pid_t threadNamed(pid_t process, const QByteArray &name)
    {
        // Each directory under /proc/<pid>/task is a thread id, and its comm file holds the
        // thread's name followed by a newline, hence trimmed. Linux keeps at most 15 characters of
        // a name there.
        const QString tasks = QStringLiteral("/proc/%1/task").arg(process);
        for (const QString &id : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (FileContent::read(tasks + QLatin1Char('/') + id + QStringLiteral("/comm")).trimmed()
                == name) {
                return static_cast<pid_t>(id.toInt());
            }
        }
        return 0;
    }

    // The same lldb call as verifyDump makes, but with bt all, so every thread's stack is printed
    // under its own "thread #" header.
    QString allBacktraces(const QString &dump, const QString &binary)
    {
        return QString::fromUtf8(runTool(QStringLiteral(LLDB_PROGRAM),
            { QStringLiteral("--batch"), QStringLiteral("--no-lldbinit"), QStringLiteral("--core"),
                dump, binary, QStringLiteral("-o"), QStringLiteral("bt all") }));
    }

    // Empty unless LogFile::filesIn finds exactly one log. onlyLog then returns empty bytes, and
    // the report checks fail with that empty text shown.
    QString onlyLogPath(const QString &dataHome)
    {
        const QStringList files = LogFile::filesIn(dataHome + QStringLiteral("/Tamarune/logs"));
        return files.size() == 1 ? files.constFirst() : QString();
    }

    QByteArray onlyLog(const QString &dataHome)
    {
        const QString path = onlyLogPath(dataHome);
        return path.isEmpty() ? QByteArray() : FileContent::read(path);
    }

    // Counts every file in the folder, not only .dmp files. A second file makes this return empty,
    // which verifyDump reports as "no dump".
    QString onlyDump(const QString &dataHome, const QString &folder)
    {
        const QDir crashes(dataHome + QStringLiteral("/Tamarune/") + folder);
        const QStringList files = crashes.entryList(QDir::Files);
        return files.size() == 1 ? crashes.filePath(files.constFirst()) : QString();
    }

    QString newFolder(const QString &prefix)
    {
        // A single counter serves every prefix, so names never repeat: "runtime1" from
        // initTestCase, then "data2" and so on.
        const QString path = scratch.filePath(prefix + QString::number(++folderCount));
        QDir().mkpath(path);
        return path;
    }

    // Each child is a user of its own, so that no two share a single-instance lock.
    QString newUser()
    {
        // This process's pid keeps the name apart from other test runs, and the counter keeps it
        // apart from other children: the third child gets the suffix "-<pid>-3".
        return QStringLiteral("tamarune-crash-%1-%2")
            .arg(QCoreApplication::applicationPid())
            .arg(++userCount);
    }

    QProcessEnvironment environmentFor(const QString &user, const QString &dataHome)
    {
        // Each user gets its own home folder, named after it inside scratch, and every child
        // shares the one runtime folder.
        return childEnvironment(
            user, scratch.filePath(QStringLiteral("home-") + user), dataHome, runtimeDir);
    }

    // Removed together with everything in it when the test object is destroyed.
    QTemporaryDir scratch;
    // Created once in initTestCase and given to every child's environment.
    QString runtimeDir;
    int userCount = 0;
    int folderCount = 0;
};

QTEST_GUILESS_MAIN(TestCrashHandler)
#include "tst_CrashHandler.moc"
