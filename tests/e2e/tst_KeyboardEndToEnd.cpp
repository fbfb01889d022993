// A run without the mouse, on the real program: the real binary on an X server with a window
// manager, typed to and driven with keys through xdotool only. What happened is read where the
// user and the desktop see it: the window's title ("12:34 · Tamarune" while a task runs) and the
// files the program keeps.

#include "DesktopSession.h"
#include "FakeLogind.h"
#include "JsonFile.h"
#include "PrivateSessionBus.h"
#include "Program.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

namespace {

QString windowTitle(const Program &program)
{
    return QString::fromUtf8(
        runTool(QStringLiteral("xdotool"), { QStringLiteral("getwindowname"), program.windowId() })
            .trimmed());
}

bool showsTimeLeft(const QString &title)
{
    static const QRegularExpression running(QStringLiteral("^\\d\\d:\\d\\d \u00b7 Tamarune$"));
    return running.match(title).hasMatch();
}

// Waits for a title that matches; what the title was last when none came, else nothing.
QString titleMismatch(const Program &program, bool (*matches)(const QString &))
{
    const QDeadlineTimer deadline(stepTimeoutMs);
    QString title = windowTitle(program);
    while (!matches(title) && !deadline.hasExpired()) {
        QTest::qWait(50);
        title = windowTitle(program);
    }
    return matches(title) ? QString() : title;
}

bool showsPaused(const QString &title)
{
    static const QRegularExpression paused(
        QStringLiteral("^Paused \u00b7 \\d\\d:\\d\\d \u00b7 Tamarune$"));
    return paused.match(title).hasMatch();
}

} // namespace

class TestKeyboardEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(session.start(), qPrintable(session.errorString()));
        QVERIFY2(session.newUser(), qPrintable(session.errorString()));
    }

    // Typed, started with Return, stopped with Return on Stop, reset with Return on Reset, and
    // the next task typed straight away into the description that has the focus again.
    void wholeRunWithoutTheMouse()
    {
        Program program(session.environment());
        QVERIFY2(program.waitForWindow(), program.output().constData());
        QCOMPARE(windowTitle(program), QStringLiteral("Tamarune"));

        // The description has the focus from the start; a field reached by Tab is selected, so
        // the digits typed replace the 25 minutes shown.
        QVERIFY(program.type(QStringLiteral("Write the report")));
        QVERIFY(xdotool({ "key", "--delay", "50", "Tab", "0", "Tab", "1", "Return" }));
        const QString taskState = session.dataFile(QStringLiteral("states/taskmodel.json"));
        QTRY_COMPARE_WITH_TIMEOUT(
            readJsonObject(taskState).value(QLatin1String("intervalMillis")).toInt(), 60000,
            stepTimeoutMs);
        QTRY_VERIFY2_WITH_TIMEOUT(
            showsTimeLeft(windowTitle(program)), qPrintable(windowTitle(program)), stepTimeoutMs);

        // The focus went to Stop with the start.
        QVERIFY(program.key(QStringLiteral("Return")));
        QTRY_COMPARE_WITH_TIMEOUT(windowTitle(program), QStringLiteral("Tamarune"), stepTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(storedTaskDescriptions(),
            QStringList { QStringLiteral("Write the report") }, stepTimeoutMs);
        const QJsonObject record = storedTasks().first().toObject();
        QVERIFY(record.value(QLatin1String("time_spent")).toInt() < 60000);

        // Reset has the focus now; from it the window goes back to an empty description.
        QVERIFY(program.key(QStringLiteral("Return")));
        QVERIFY(program.type(QStringLiteral("Read the paper")));
        QVERIFY(program.key(QStringLiteral("KP_Enter")));
        QTRY_VERIFY2_WITH_TIMEOUT(
            showsTimeLeft(windowTitle(program)), qPrintable(windowTitle(program)), stepTimeoutMs);

        // Closing ends the running task as done, so both are kept.
        QCOMPARE(program.close(), 0);
        QCOMPARE(storedTaskDescriptions(),
            (QStringList { QStringLiteral("Write the report"), QStringLiteral("Read the paper") }));
    }

    // Paused by P and by a sleep that a stand-in logind announces on a system bus of the test's
    // own, stopped by mistake and brought back by Ctrl+Z: the run is recorded once, when the
    // program closes.
    void pauseSleepAndUndo()
    {
        QVERIFY2(session.newUser(), qPrintable(session.errorString()));
        PrivateSessionBus systemBus;
        QVERIFY2(systemBus.isRunning(), qPrintable(systemBus.errorString()));
        FakeLogind logind(systemBus.connect(QStringLiteral("logind")));
        QVERIFY(logind.publish());
        QProcessEnvironment environment = session.environment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.address());
        Program program(environment);
        QVERIFY2(program.waitForWindow(), program.output().constData());
        // The program holds off the sleep until it has paused.
        QTRY_COMPARE_WITH_TIMEOUT(logind.heldLocks(), 1, stepTimeoutMs);

        QVERIFY(program.type(QStringLiteral("Write the report")));
        QVERIFY(program.key(QStringLiteral("Return")));
        QCOMPARE(titleMismatch(program, showsTimeLeft), QString());
        QVERIFY(program.key(QStringLiteral("p")));
        QCOMPARE(titleMismatch(program, showsPaused), QString());
        QVERIFY(program.key(QStringLiteral("p")));
        QCOMPARE(titleMismatch(program, showsTimeLeft), QString());

        QVERIFY(logind.prepareForSleep(true));
        QCOMPARE(titleMismatch(program, showsPaused), QString());
        QTRY_COMPARE_WITH_TIMEOUT(logind.heldLocks(), 0, stepTimeoutMs);
        QVERIFY(logind.prepareForSleep(false));
        QTRY_COMPARE_WITH_TIMEOUT(logind.heldLocks(), 1, stepTimeoutMs);
        QVERIFY2(showsPaused(windowTitle(program)), qPrintable(windowTitle(program)));
        QVERIFY(program.key(QStringLiteral("p")));
        QCOMPARE(titleMismatch(program, showsTimeLeft), QString());

        // Stop still has the focus from the start.
        QVERIFY(program.key(QStringLiteral("Return")));
        QTRY_COMPARE_WITH_TIMEOUT(storedTasks().size(), 1, stepTimeoutMs);
        QVERIFY(program.key(QStringLiteral("ctrl+z")));
        QCOMPARE(titleMismatch(program, showsTimeLeft), QString());
        QTRY_VERIFY_WITH_TIMEOUT(storedTasks().isEmpty(), stepTimeoutMs);

        QCOMPARE(program.close(), 0);
        QCOMPARE(storedTaskDescriptions(), QStringList { QStringLiteral("Write the report") });
    }

private:
    QJsonArray storedTasks() const
    {
        return readJsonObject(session.dataFile(QStringLiteral("tasks.json")))
            .value(QLatin1String("tasks"))
            .toArray();
    }

    QStringList storedTaskDescriptions() const
    {
        QStringList descriptions;
        for (const QJsonValue &task : storedTasks()) {
            descriptions << task.toObject().value(QLatin1String("description")).toString();
        }
        return descriptions;
    }

    DesktopSession session;
};

QTEST_MAIN(TestKeyboardEndToEnd)
#include "tst_KeyboardEndToEnd.moc"
