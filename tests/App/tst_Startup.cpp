// The program as processes see it: one instance per user, where its data goes, and how it ends.
// Each made-up "user" is a session of its own: its own runtime folder (where the instance lock
// lives), HOME and XDG_DATA_HOME, so neither parallel runs nor a real running Tamarune can meet
// them. Other accounts are real: children run as nobody (and uid 65533) through setpriv.

#include "JsonFile.h"
#include "LogFile.h"
#include "Platform/SingleInstanceGuard.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray refusal = QByteArrayLiteral("Tamarune is already running\n");
constexpr int processTimeoutMs = 30000;
constexpr int changeToSignalMs = 200;
constexpr int pollMs = 50;

constexpr uid_t nobody = 65534;

bool giveTo(const QString &path, uid_t owner, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    return ::chown(name.constData(), owner, owner) == 0 && ::chmod(name.constData(), mode) == 0;
}

struct Finished
{
    bool finished = false;
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

// The child's first line on standard output, left in place for later reads.
QByteArray firstLine(QProcess &process)
{
    QDeadlineTimer deadline(processTimeoutMs);
    while (!process.canReadLine() && process.state() != QProcess::NotRunning
        && !deadline.hasExpired()) {
        process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
    const QByteArray output = process.peek(process.bytesAvailable());
    return output.left(output.indexOf('\n') + 1);
}

bool waitForReady(QProcess &process)
{
    if (firstLine(process) == "ready\n") {
        return true;
    }
    qWarning() << "not ready; stdout:" << process.readAllStandardOutput()
               << "stderr:" << process.readAllStandardError();
    return false;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        // Other accounts reach their folders and a copy of the child program through it.
        QVERIFY(::chmod(QFile::encodeName(scratch.path()).constData(), 0755) == 0);
    }

    void cleanup()
    {
        for (const auto &child : children) {
            if (child->state() != QProcess::NotRunning) {
                child->terminate();
                if (!child->waitForFinished(processTimeoutMs)) {
                    child->kill();
                    child->waitForFinished(processTimeoutMs);
                }
            }
        }
        children.clear();
    }

    // The lock belongs to the account: neither another USER value nor another TMPDIR (a
    // terminal with another environment, a sandboxed launcher) makes a second instance.
    void onlyOneInstancePerUser_data()
    {
        QTest::addColumn<QByteArray>("otherUser");
        QTest::addColumn<bool>("otherTemp");
        QTest::addRow("same environment") << QByteArray() << false;
        QTest::addRow("another TMPDIR") << QByteArray() << true;
        QTest::addRow("another USER and USERNAME") << QByteArray("someone-else") << false;
    }

    void onlyOneInstancePerUser()
    {
        QFETCH(QByteArray, otherUser);
        QFETCH(bool, otherTemp);

        const QString user = newUser();
        QProcess &holder
            = startAppChild(QStringLiteral("hold"), user, newFolder(QStringLiteral("data")));
        QVERIFY(waitForReady(holder));

        const QString dataHome = newFolder(QStringLiteral("data"));
        QProcessEnvironment environment = environmentFor(user, dataHome);
        if (!otherUser.isEmpty()) {
            environment.insert(QStringLiteral("USER"), QString::fromLatin1(otherUser));
            environment.insert(QStringLiteral("USERNAME"), QString::fromLatin1(otherUser));
        }
        if (otherTemp) {
            environment.insert(QStringLiteral("TMPDIR"), newFolder(QStringLiteral("tmp")));
        }
        const Finished run = runTamarune(environment);
        QVERIFY(run.finished);
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 255);
        QVERIFY2(run.err.startsWith(refusal), run.err.constData());
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(QDir(dataHome).isEmpty(), "a refused start created its data folders");

        // The refused start left the holder's claim as it was.
        QCOMPARE(holder.state(), QProcess::Running);
        QVERIFY(isHeld(user));
    }

    // Each account has an instance of its own: another account's start neither refuses nor is
    // refused by the user's.
    void accountsRunInstancesOfTheirOwn()
    {
        if (::geteuid() != 0) {
            QSKIP("running children as other accounts needs root");
        }
        const QString bin = newFolder(QStringLiteral("bin"));
        const QString child = bin + QStringLiteral("/app_child");
        QVERIFY(QFile::copy(QStringLiteral(APP_CHILD), child));
        QVERIFY(::chmod(QFile::encodeName(child).constData(), 0755) == 0);
        const QString sharedTemp = newFolder(QStringLiteral("tmp"));
        QVERIFY(::chmod(QFile::encodeName(sharedTemp).constData(), 01777) == 0);

        const QString victimRuntime = newFolder(QStringLiteral("runtime-nobody"));
        const QString victimData = newFolder(QStringLiteral("data"));
        const QString victimHome = newFolder(QStringLiteral("home-nobody"));
        for (const QString &folder : { victimRuntime, victimData, victimHome }) {
            QVERIFY(giveTo(folder, nobody, 0700));
        }
        QProcessEnvironment victimEnvironment = QProcessEnvironment::systemEnvironment();
        victimEnvironment.insert(QStringLiteral("TMPDIR"), sharedTemp);
        victimEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), victimRuntime);
        victimEnvironment.insert(QStringLiteral("XDG_DATA_HOME"), victimData);
        victimEnvironment.insert(QStringLiteral("HOME"), victimHome);
        victimEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QStringList holdArguments = asAccount(nobody, child, { QStringLiteral("hold") });
        QProcess &victim
            = startProcess(QStringLiteral("setpriv"), holdArguments, victimEnvironment);
        QVERIFY(waitForReady(victim));

        // Still one instance per account, and this account's own instance runs beside it.
        QProcess &second
            = startProcess(QStringLiteral("setpriv"), holdArguments, victimEnvironment);
        QCOMPARE(firstLine(second), QByteArray("refused\n"));
        QProcess &own
            = startAppChild(QStringLiteral("hold"), newUser(), newFolder(QStringLiteral("data")));
        QVERIFY(waitForReady(own));
        QCOMPARE(victim.state(), QProcess::Running);
    }

    void startsAfterTheHolderWasKilled()
    {
        const QString user = newUser();
        QProcess &holder
            = startAppChild(QStringLiteral("hold"), user, newFolder(QStringLiteral("data")));
        QVERIFY(waitForReady(holder));
        QVERIFY(isHeld(user));

        holder.kill();
        QVERIFY(holder.waitForFinished(processTimeoutMs));
        QCOMPARE(holder.exitStatus(), QProcess::CrashExit);
        // The kernel let the lock go with the process.
        QVERIFY(!isHeld(user));

        const QString dataHome = newFolder(QStringLiteral("data"));
        verifyStarted(runTamarune(user, dataHome), dataHome);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(!isHeld(user));

        // The guard works as before: a new holder gets the instance and refuses the next start.
        QProcess &nextHolder
            = startAppChild(QStringLiteral("hold"), user, newFolder(QStringLiteral("data")));
        QVERIFY(waitForReady(nextHolder));
        const Finished refused = runTamarune(user, newFolder(QStringLiteral("data")));
        QVERIFY2(refused.err.startsWith(refusal), refused.err.constData());
    }

    void simultaneousStartsLeaveOneInstance()
    {
        // A double click starts two at once. Qt's System V semaphores lost count in such races
        // (about one round in a hundred), hanging the instance at its end and every later start,
        // so this takes twenty rounds of starts that only contend for the guard.
        constexpr int rounds = 20;
        constexpr int contenders = 3;
        for (int round = 0; round < rounds; ++round) {
            const QString user = newUser();
            const QString dataHome = newFolder(QStringLiteral("data"));
            std::vector<QProcess *> started;
            for (int i = 0; i < contenders; ++i) {
                started.push_back(&startAppChild(QStringLiteral("contend"), user, dataHome));
            }
            QByteArrayList lines;
            for (QProcess *contender : started) {
                lines << firstLine(*contender);
            }
            QVERIFY2(lines.count("ready\n") == 1, lines.join().constData());
            QVERIFY2(lines.count("refused\n") == contenders - 1, lines.join().constData());
            for (QProcess *contender : started) {
                contender->closeWriteChannel();
            }
            for (QProcess *contender : started) {
                QVERIFY2(contender->waitForFinished(processTimeoutMs), "a contender hangs");
            }
            QVERIFY(!isHeld(user));
        }
    }

    void dataFolderLocation_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("portable");
        QTest::addRow("standard") << QStringList {} << false;
        QTest::addRow("--portable") << QStringList { QStringLiteral("--portable") } << true;
    }

    void dataFolderLocation()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, portable);

        // A copy, so "beside the executable" is a folder that holds nothing else.
        const QString installDir = newFolder(QStringLiteral("install"));
        const QString program = installDir + QStringLiteral("/tamarune");
        QVERIFY(QFile::copy(QStringLiteral(TAMARUNE_BINARY), program));
        const QString dataHome = newFolder(QStringLiteral("data"));

        // Under the usual umask the folders would be open to every local user.
        const mode_t savedMask = ::umask(022);
        const Finished run = runTamarune(newUser(), dataHome, program, arguments);
        ::umask(savedMask);
        QVERIFY(run.finished);
        QVERIFY2(!run.err.contains(refusal), run.err.constData());

        const QString portableRoot = installDir + QStringLiteral("/settings");
        const QString standardRoot = dataHome + QStringLiteral("/Tamarune");
        for (const char *folder : { "states", "logs", "crashes" }) {
            const QString path = (portable ? portableRoot : standardRoot) + QLatin1Char('/')
                + QLatin1String(folder);
            QVERIFY2(QFileInfo(path).isDir(), qPrintable(path));
            QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFile::Permissions());
        }
        QCOMPARE(QFileInfo(portable ? portableRoot : standardRoot).permissions() & 0x0077,
            QFile::Permissions());
        if (portable) {
            QVERIFY2(QDir(dataHome).isEmpty(), "a portable start wrote to XDG_DATA_HOME");
        } else {
            QCOMPARE(
                QDir(installDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                QStringList { QStringLiteral("tamarune") });
        }
    }

    void pendingSaveSurvivesTheWayOut_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QByteArray>("exitLine");

        QTest::addRow("SIGTERM") << QStringLiteral("signal") << SIGTERM
                                 << QByteArray("signal 15: save pending");
        QTest::addRow("SIGINT") << QStringLiteral("signal") << SIGINT
                                << QByteArray("signal 2: save pending");
        QTest::addRow("SIGHUP") << QStringLiteral("signal") << SIGHUP
                                << QByteArray("signal 1: save pending");
        QTest::addRow("event loop quit")
            << QStringLiteral("quit") << 0 << QByteArray("quit: save pending");
        QTest::addRow("shutdown()")
            << QStringLiteral("shutdown") << 0 << QByteArray("shutdown: save pending");
    }

    void pendingSaveSurvivesTheWayOut()
    {
        QFETCH(QString, mode);
        QFETCH(int, signalNumber);
        QFETCH(QByteArray, exitLine);

        const QString user = newUser();
        const QString dataHome = newFolder(QStringLiteral("data"));
        QProcess &child = startAppChild(mode, user, dataHome);
        QVERIFY(waitForReady(child));

        QElapsedTimer sinceSignal;
        if (signalNumber != 0) {
            QTest::qWait(changeToSignalMs);
            QCOMPARE(::kill(static_cast<pid_t>(child.processId()), signalNumber), 0);
            sinceSignal.start();
        }
        QVERIFY(child.waitForFinished(processTimeoutMs));
        // Ended by the signal itself, well before the 5 s fallback; the margin is for a loaded
        // machine and the sanitizers' exit checks, which alone took over a second.
        if (signalNumber != 0) {
            QVERIFY2(
                sinceSignal.elapsed() < 3000, qPrintable(QString::number(sinceSignal.elapsed())));
        }
        const QByteArray err = child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit, err.constData());
        QCOMPARE(child.exitCode(), 0);
        // "save pending": the delayed save had not run yet, so the way out alone wrote it.
        QCOMPARE(child.readAllStandardOutput(), "ready\n" + exitLine + '\n');

        const QJsonObject saved
            = readJsonObject(dataHome + QStringLiteral("/Tamarune/settings.json"));
        QVERIFY2(saved.contains(QLatin1String("showTaskbarProgress")), err.constData());
        QCOMPARE(saved.value(QLatin1String("showTaskbarProgress")), QJsonValue(false));
        QVERIFY(!isHeld(user));
    }

    void runWritesItsLog()
    {
        const QString dataHome = newFolder(QStringLiteral("data"));
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        const Finished run = runTamarune(newUser(), dataHome);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);

        const QStringList logs = LogFile::filesIn(dataHome + QStringLiteral("/Tamarune/logs"));
        QCOMPARE(logs.size(), 1);
        const QString name = QFileInfo(logs.first()).fileName();
        const QDateTime started
            = QDateTime::fromString(name.mid(9, 19), QStringLiteral("ddMMyyyy-hhmmss-zzz"));
        QVERIFY2(name.endsWith(QStringLiteral(".log")) && started.isValid(), qPrintable(name));
        QVERIFY2(QDateTime(started.date(), started.time(), Qt::UTC) >= before, qPrintable(name));

        // Start-up and shutdown in order, the worker's closing line after the shutdown, and what
        // the teardown logs after that written at exit.
        const QStringList lines = LogFile::decodedLines(logs.first());
        const auto indexOf = [&lines](const QString &text) {
            for (int i = 0; i < lines.size(); ++i) {
                if (lines.at(i).endsWith(text)) {
                    return i;
                }
            }
            return -1;
        };
        const int initialized = indexOf(QStringLiteral(" TamaruneApp::initialize - #"));
        const int loaded = indexOf(QStringLiteral(" main - Loaded main view"));
        const int shutDown = indexOf(QStringLiteral(" TamaruneApp::shutdown - #"));
        const int stopped = lines.indexOf(QStringLiteral("Logging stopped."));
        const QString all = lines.join(QLatin1Char('\n'));
        QVERIFY2(
            initialized >= 0 && initialized < loaded && loaded < shutDown && shutDown < stopped,
            qPrintable(all));
        QVERIFY2(
            indexOf(QStringLiteral("~TrayNotificationService - #")) > stopped, qPrintable(all));
        const QRegularExpression pattern(
            QStringLiteral(R"(^\d\d:\d\d:\d\d\.\d\d\d (debug|info|warning|critical) T#\d+ .+ - )"));
        for (const QString &line : lines) {
            QVERIFY2(line == QLatin1String("Logging stopped.") || pattern.match(line).hasMatch(),
                qPrintable(line));
        }
    }

    void ignoredSignalStaysIgnored_data()
    {
        QTest::addColumn<QString>("trapName");
        QTest::addColumn<int>("signalNumber");
        QTest::addRow("nohup: SIGHUP") << QStringLiteral("HUP") << SIGHUP;
        QTest::addRow("background job: SIGINT") << QStringLiteral("INT") << SIGINT;
    }

    void ignoredSignalStaysIgnored()
    {
        QFETCH(QString, trapName);
        QFETCH(int, signalNumber);

        // What nohup and a shell's background job do: the signal is ignored across exec.
        const QString script = QStringLiteral("trap '' %1; exec \"$0\" hold").arg(trapName);
        QProcess &child = startProcess(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"), script, QStringLiteral(APP_CHILD) },
            environmentFor(newUser(), newFolder(QStringLiteral("data"))));
        QVERIFY(waitForReady(child));

        const auto pid = static_cast<pid_t>(child.processId());
        QCOMPARE(::kill(pid, signalNumber), 0);
        QCOMPARE(::kill(pid, SIGTERM), 0);
        QVERIFY(child.waitForFinished(processTimeoutMs));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(child.readAllStandardOutput(), QByteArray("ready\nsignal 15: nothing pending\n"));
    }

private:
    QString newFolder(const QString &prefix)
    {
        const QString path = scratch.filePath(prefix + QString::number(++folderCount));
        QDir().mkpath(path);
        return path;
    }

    QString newUser()
    {
        const QString user = QStringLiteral("tamarune-test-%1").arg(++userCount);
        QDir().mkpath(runtimeFor(user));
        ::chmod(QFile::encodeName(runtimeFor(user)).constData(), 0700);
        return user;
    }

    // The session's runtime folder, which holds the instance lock.
    QString runtimeFor(const QString &user) const
    {
        return scratch.filePath(QStringLiteral("runtime-") + user);
    }

    // Whether an instance of this account holds the session's lock. Asking takes the lock for a
    // moment when it is free, so only ask while no start of this user is under way.
    bool isHeld(const QString &user) const
    {
        Platform::SingleInstanceGuard probe(
            Platform::SingleInstanceGuard::instanceKeyForCurrentUser(), runtimeFor(user));
        return !probe.tryAcquire();
    }

    static QStringList asAccount(uid_t uid, const QString &program, const QStringList &arguments)
    {
        return QStringList { QStringLiteral("--reuid=%1").arg(uid),
            QStringLiteral("--regid=%1").arg(uid), QStringLiteral("--clear-groups"), program }
        + arguments;
    }

    QProcessEnvironment environmentFor(const QString &user, const QString &dataHome)
    {
        return childEnvironment(
            user, scratch.filePath(QStringLiteral("home-") + user), dataHome, runtimeFor(user));
    }

    QProcess &startProcess(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment)
    {
        children.push_back(std::make_unique<QProcess>());
        QProcess &process = *children.back();
        process.setProcessEnvironment(environment);
        // Children inherit an ignored signal; a test run started with nohup must not pass that on.
        struct sigaction defaultAction = {};
        defaultAction.sa_handler = SIG_DFL;
        struct sigaction savedHup = {};
        struct sigaction savedInt = {};
        ::sigaction(SIGHUP, &defaultAction, &savedHup);
        ::sigaction(SIGINT, &defaultAction, &savedInt);
        process.start(program, arguments);
        ::sigaction(SIGHUP, &savedHup, nullptr);
        ::sigaction(SIGINT, &savedInt, nullptr);
        return process;
    }

    QProcess &startAppChild(const QString &mode, const QString &user, const QString &dataHome)
    {
        return startProcess(QStringLiteral(APP_CHILD), { mode }, environmentFor(user, dataHome));
    }

    Finished runTamarune(const QString &user, const QString &dataHome,
        const QString &program = QStringLiteral(TAMARUNE_BINARY), const QStringList &arguments = {})
    {
        return runTamarune(environmentFor(user, dataHome), program, arguments);
    }

    Finished runTamarune(const QProcessEnvironment &environment,
        const QString &program = QStringLiteral(TAMARUNE_BINARY), const QStringList &arguments = {})
    {
        QProcess &process = startProcess(program, arguments, environment);
        Finished run;
        // A start that gets past the guard stays with its window; once that has loaded (its log
        // says so), it is asked to end the way a logout would.
        const QString logsDir = arguments.contains(QStringLiteral("--portable"))
            ? QFileInfo(program).absolutePath() + QStringLiteral("/settings/logs")
            : environment.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/Tamarune/logs");
        const auto loaded = [&logsDir] {
            const QStringList logs = LogFile::filesIn(logsDir);
            return !logs.isEmpty()
                && !LogFile::decodedLines(logs.constLast())
                        .filter(QStringLiteral(" - Loaded main view"))
                        .isEmpty();
        };
        QDeadlineTimer deadline(processTimeoutMs);
        bool terminated = false;
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            process.waitForFinished(pollMs);
            run.err += process.readAllStandardError();
            if (!terminated && loaded()) {
                ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
                terminated = true;
            }
        }
        run.finished = process.state() == QProcess::NotRunning;
        run.exitCode = process.exitCode();
        run.exitStatus = process.exitStatus();
        run.out = process.readAllStandardOutput();
        run.err += process.readAllStandardError();
        return run;
    }

    // Got past the guard: no refusal, and the data folders it creates right after are there.
    void verifyStarted(const Finished &run, const QString &dataHome)
    {
        QVERIFY(run.finished);
        QVERIFY2(!run.err.contains(refusal), run.err.constData());
        for (const char *folder : { "states", "logs", "crashes" }) {
            const QString path = dataHome + QStringLiteral("/Tamarune/") + QLatin1String(folder);
            QVERIFY2(QFileInfo(path).isDir(), qPrintable(path));
        }
    }

    QTemporaryDir scratch;
    std::vector<std::unique_ptr<QProcess>> children;
    int userCount = 0;
    int folderCount = 0;
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_Startup.moc"
