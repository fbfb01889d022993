// The real program, its remote configuration fetch stuck at a server that never finishes
// answering, asked to end: the request must not hold it up.

#include "TestHttpServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {
// The upper bound for starting, for the first request to arrive and for waiting on the exit; the
// exit itself is held to the smaller budget below.
constexpr int startTimeoutMs = 60000;
// How long the program may take to end after SIGTERM; its window quits one second after closing.
constexpr int exitBudgetMs = 3000;
} // namespace

class TestShutdownDuringRequest : public QObject
{
    Q_OBJECT

private slots:
    void sigtermEndsTheProgramPromptly_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addRow("server accepts and hangs") << int(TestHttpServer::Mode::Hang);
        QTest::addRow("server drips") << int(TestHttpServer::Mode::Drip);
    }

    void sigtermEndsTheProgramPromptly()
    {
        QFETCH(int, mode);

        TestHttpServer server;
        TestHttpServer::Route route;
        route.mode = TestHttpServer::Mode(mode);
        route.dripIntervalMs = 100;
        server.setRoute("/v1/tasks_config.json", route);

        // The program's home, data and runtime folders all live here and are removed with the
        // directory.
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString runtimeDir = scratch.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtimeDir));
        // Owner-only permissions, as the XDG base directory rules require for a runtime directory.
        QVERIFY(QFile::setPermissions(
            runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A user of its own, so neither a real Tamarune nor a parallel test holds the instance.
        environment.insert(QStringLiteral("USER"),
            QStringLiteral("tamarune-shutdown-%1-%2")
                .arg(QCoreApplication::applicationPid())
                .arg(QTest::currentDataTag()));
        // Dropped so that the child does not reach the session bus of the user running the test.
        environment.remove(QStringLiteral("USERNAME"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.insert(QStringLiteral("HOME"), scratch.path());
        environment.insert(
            QStringLiteral("XDG_DATA_HOME"), scratch.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        // The offscreen platform and software rendering let the program run without a display or
        // GPU.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        // Sends the program's API calls to the test server, where its config fetch is expected at
        // /v1/tasks_config.json.
        environment.insert(QStringLiteral("TAMARUNE_API_URL"), server.url(QStringLiteral("/v1/")));
        environment.insert(
            QStringLiteral("TAMARUNE_TEST_REEVALUATE_AT_START"), QStringLiteral("1"));

        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TAMARUNE_BINARY), QStringList {});
        QVERIFY(program.waitForStarted(startTimeoutMs));
        // With one request out and its connection still open, the fetch is stuck when the signal
        // is sent.
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount("/v1/tasks_config.json"), 1, startTimeoutMs);
        QCOMPARE(server.openConnections(), 1);

        QElapsedTimer sinceSignal;
        QCOMPARE(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
        sinceSignal.start();
        // The wait is long so that a stuck program is still caught; the measured time is checked
        // against exitBudgetMs.
        const bool finished = program.waitForFinished(startTimeoutMs);
        const qint64 elapsed = sinceSignal.elapsed();
        // Read before any kill, so the failure message shows the program's last stderr output.
        const QByteArray err = program.readAllStandardError();
        if (!finished) {
            program.kill();
            program.waitForFinished();
        }
        QVERIFY2(finished, err.right(4000).constData());
        QVERIFY2(elapsed < exitBudgetMs, qPrintable(QString::number(elapsed)));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, err.right(4000).constData());
        // The program's exit closed the connection, and the fetch was not tried again while it
        // shut down.
        QTRY_COMPARE(server.openConnections(), 0);
        QCOMPARE(server.requestCount("/v1/tasks_config.json"), 1);
    }
};

QTEST_GUILESS_MAIN(TestShutdownDuringRequest)
#include "tst_ShutdownDuringRequest.moc"
