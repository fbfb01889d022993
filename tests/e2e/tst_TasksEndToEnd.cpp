// The task list and settings pages driven the way a user drives them: the real program on an X
// server with a window manager, mouse clicks and typing through xdotool. What was chosen before
// the window was closed must be there after the next start, both in the files the program keeps
// and on the screen: parts of the window are grabbed before the close and compared with the same
// parts after the next start.
//
// Every test runs the program as a made-up user with a HOME, data folder and session bus of its
// own. Positions are in the default 400 x 420 window, as its layout places them.

#include "PrivateSessionBus.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int toolTimeoutMs = 10000;
constexpr int stepTimeoutMs = 15000;
// Longer than a frame, shorter than any animation of the pages, so that two equal grabs this far
// apart mean that the window has come to rest.
constexpr int stillnessIntervalMs = 150;

// A 50 px tab column and a 1 px splitter on the left, the page to the right of them.
const QPoint tasksTabButton(25, 75);
const QPoint settingsTabButton(25, 125);
const QPoint doneLink(138, 21);
const QPoint todoLink(313, 21);
const QPoint todoInput(200, 77);
const QPoint dateFilterCombo(110, 64);
const QPoint trayIconCheckbox(150, 190);

// Below the TODO input, whose cursor blinks while it has the focus.
const QRect belowTheInput(51, 110, 349, 310);
const QRect todoListArea(81, 122, 289, 120);
const QRect dateFilterArea(81, 52, 130, 24);
const QRect checkboxesArea(81, 70, 289, 140);

// The dots button of a TODO row, and an entry of the menu that it opens below itself.
QPoint todoMenuButton(int row)
{
    return { 351, 137 + 30 * row };
}

QPoint todoMenuEntry(int row, int entry)
{
    return { 290, 166 + 30 * row + 31 * entry };
}

// An entry of the date filter's list, which opens below the combo box.
QPoint dateFilterEntry(int entry)
{
    return { 120, 96 + 31 * entry };
}

enum TodoAction
{
    Remove = 1
};
enum DateRange
{
    LastWeek = 2
};

QByteArray runTool(const QString &program, const QStringList &arguments, bool *ok = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(toolTimeoutMs);
    if (ok != nullptr) {
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    return process.readAllStandardOutput();
}

bool xdotool(const QStringList &arguments)
{
    bool ok = false;
    runTool(QStringLiteral("xdotool"), arguments, &ok);
    return ok;
}

QJsonObject readJsonObject(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}

// One start of the program, from its launch to the close of its window.
class Program
{
public:
    explicit Program(const QProcessEnvironment &environment)
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(TAMARUNE_BINARY), QStringList());
    }

    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(toolTimeoutMs);
        }
    }

    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // The program's output so far, for failure messages.
    QByteArray output() { return process.readAll().right(4000); }

    bool waitForWindow()
    {
        const bool found = QTest::qWaitFor(
            [this] {
                const QList<QByteArray> ids = runTool(QStringLiteral("xdotool"),
                    { QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--pid"), QString::number(process.processId()),
                        QStringLiteral("--name"), QStringLiteral("^Tamarune$") })
                                                  .split('\n');
                window = ids.first().trimmed();
                return !window.isEmpty() || process.state() == QProcess::NotRunning;
            },
            stepTimeoutMs);
        return found && !window.isEmpty()
            && xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
    }

    bool click(QPoint at)
    {
        const bool clicked = xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"),
            QStringLiteral("--window"), window, QString::number(at.x()), QString::number(at.y()),
            QStringLiteral("click"), QStringLiteral("1") });
        // Out of the window again, so that no hover colour gets into the pictures.
        return clicked
            && xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("0"),
                QStringLiteral("0") });
    }

    bool type(const QString &text)
    {
        return xdotool(
            { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text });
    }

    bool key(const QString &name) { return xdotool({ QStringLiteral("key"), name }); }

    // A part of the window as it is on the screen: the window's contents are drawn by OpenGL.
    QImage grab(const QRect &area) const
    {
        const QString info = QString::fromLocal8Bit(
            runTool(QStringLiteral("xwininfo"), { QStringLiteral("-id"), window }));
        const auto value = [&info](const char *label) {
            const QRegularExpressionMatch match
                = QRegularExpression(QLatin1String(label) + QStringLiteral(":\\s*(-?\\d+)"))
                      .match(info);
            return match.hasMatch() ? match.captured(1).toInt() : 0;
        };
        const QRect onScreen
            = area.translated(value("Absolute upper-left X"), value("Absolute upper-left Y"));
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // The part once it has stopped changing: lists fade, popups unfold.
    QImage stillGrab(const QRect &area) const
    {
        QImage previous = grab(area);
        QDeadlineTimer deadline(stepTimeoutMs);
        while (!deadline.hasExpired()) {
            QTest::qWait(stillnessIntervalMs);
            QImage current = grab(area);
            if (current == previous) {
                return current;
            }
            previous = current;
        }
        return {};
    }

    // The part once it has changed from what it was and come to rest; a null image when it did
    // not change.
    QImage changedGrab(const QRect &area, const QImage &before) const
    {
        if (!QTest::qWaitFor([&] { return grab(area) != before; }, stepTimeoutMs)) {
            return {};
        }
        return stillGrab(area);
    }

    // Closes the window as the window manager's close action does. The exit code, or -1 when the
    // program did not end by itself.
    int close()
    {
        if (!xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window })
            || !xdotool({ QStringLiteral("key"), QStringLiteral("alt+F4") })
            || !process.waitForFinished(stepTimeoutMs)
            || process.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        return process.exitCode();
    }

private:
    QProcess process;
    QString window;
};

} // namespace

class TestTasksEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server (run under xvfb-run)");
        for (const char *tool : { "openbox", "xdotool", "xwininfo", "xprop" }) {
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(), tool);
        }
        QVERIFY2(bus.isRunning(), qPrintable(bus.errorString()));

        // Closing the window the way a user does needs a window manager.
        windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        windowManager.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
        QVERIFY(windowManager.waitForStarted(toolTimeoutMs));
        QVERIFY2(
            QTest::qWaitFor(
                [] {
                    return runTool(QStringLiteral("xprop"),
                        { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") })
                        .contains("window id");
                },
                stepTimeoutMs),
            "openbox did not take over the screen");
    }

    void cleanupTestCase()
    {
        if (windowManager.state() != QProcess::NotRunning) {
            windowManager.terminate();
            if (!windowManager.waitForFinished(toolTimeoutMs)) {
                windowManager.kill();
                windowManager.waitForFinished(toolTimeoutMs);
            }
        }
    }

    void init()
    {
        scratch = std::make_unique<QTemporaryDir>();
        QVERIFY(scratch->isValid());
        for (const char *folder : { "home", "data", "runtime" }) {
            QVERIFY(QDir().mkpath(scratch->filePath(QLatin1String(folder))));
        }
        QVERIFY(QFile::setPermissions(scratch->filePath(QStringLiteral("runtime")),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ++runs;
    }

    void cleanup() { scratch.reset(); }

    void todoEntriesSurviveARestart()
    {
        QImage oneEntry;
        {
            Program program(environment());
            QVERIFY2(program.waitForWindow(), program.output().constData());
            QVERIFY(program.click(tasksTabButton));
            QVERIFY(program.click(todoLink));
            QImage list = program.stillGrab(todoListArea);
            for (const QString &description :
                { QStringLiteral("Keep this entry"), QStringLiteral("Drop this entry") }) {
                QVERIFY(program.click(todoInput));
                QVERIFY(program.type(description));
                QVERIFY(program.key(QStringLiteral("Return")));
                list = program.changedGrab(todoListArea, list);
                QVERIFY2(!list.isNull(), qPrintable(description));
                if (oneEntry.isNull()) {
                    oneEntry = list;
                }
            }

            const QImage menuClosed = program.stillGrab(belowTheInput);
            QVERIFY(program.click(todoMenuButton(1)));
            QVERIFY(!program.changedGrab(belowTheInput, menuClosed).isNull());
            QVERIFY(program.click(todoMenuEntry(1, Remove)));
            QTRY_COMPARE_WITH_TIMEOUT(program.stillGrab(todoListArea), oneEntry, stepTimeoutMs);
            QCOMPARE(program.close(), 0);
        }
        QCOMPARE(storedTaskDescriptions(), QStringList { QStringLiteral("Keep this entry") });

        Program program(environment());
        QVERIFY2(program.waitForWindow(), program.output().constData());
        QVERIFY(program.click(tasksTabButton));
        QVERIFY(program.click(todoLink));
        QTRY_COMPARE_WITH_TIMEOUT(program.grab(todoListArea), oneEntry, stepTimeoutMs);
        QCOMPARE(program.close(), 0);
        QCOMPARE(storedTaskDescriptions(), QStringList { QStringLiteral("Keep this entry") });
    }

    void doneListKeepsItsDateRange()
    {
        QImage lastWeekShown;
        {
            Program program(environment());
            QVERIFY2(program.waitForWindow(), program.output().constData());
            QVERIFY(program.click(tasksTabButton));
            QVERIFY(program.click(doneLink));
            const QImage todayShown = program.stillGrab(dateFilterArea);
            const QImage listClosed = program.stillGrab(belowTheInput);
            QVERIFY(program.click(dateFilterCombo));
            QVERIFY(!program.changedGrab(belowTheInput, listClosed).isNull());
            QVERIFY(program.click(dateFilterEntry(LastWeek)));
            lastWeekShown = program.changedGrab(dateFilterArea, todayShown);
            QVERIFY(!lastWeekShown.isNull());
            QCOMPARE(program.close(), 0);
        }
        QCOMPARE(
            storedSettings().value(QLatin1String("selectedTaskCategory")).toInt(-1), int(LastWeek));

        // The page opens on the Done list, with the range of the last visit.
        Program program(environment());
        QVERIFY2(program.waitForWindow(), program.output().constData());
        QVERIFY(program.click(tasksTabButton));
        QTRY_COMPARE_WITH_TIMEOUT(program.grab(dateFilterArea), lastWeekShown, stepTimeoutMs);
        QCOMPARE(program.close(), 0);
    }

    void uncheckedSettingStaysUnchecked()
    {
        QImage uncheckedShown;
        {
            Program program(environment());
            QVERIFY2(program.waitForWindow(), program.output().constData());
            QVERIFY(program.click(settingsTabButton));
            const QImage allChecked = program.stillGrab(checkboxesArea);
            QVERIFY(program.click(trayIconCheckbox));
            uncheckedShown = program.changedGrab(checkboxesArea, allChecked);
            QVERIFY(!uncheckedShown.isNull());
            QCOMPARE(program.close(), 0);
        }
        const QJsonObject stored = storedSettings();
        QCOMPARE(stored.value(QLatin1String("showTrayIcon")).toBool(true), false);
        QCOMPARE(stored.value(QLatin1String("showTaskbarProgress")).toBool(false), true);
        QCOMPARE(stored.value(QLatin1String("showProgressNotifications")).toBool(false), true);

        Program program(environment());
        QVERIFY2(program.waitForWindow(), program.output().constData());
        QVERIFY(program.click(settingsTabButton));
        QTRY_COMPARE_WITH_TIMEOUT(program.grab(checkboxesArea), uncheckedShown, stepTimeoutMs);
        QCOMPARE(program.close(), 0);
    }

private:
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), scratch->filePath(QStringLiteral("home")));
        environment.insert(
            QStringLiteral("XDG_DATA_HOME"), scratch->filePath(QStringLiteral("data")));
        environment.insert(
            QStringLiteral("XDG_RUNTIME_DIR"), scratch->filePath(QStringLiteral("runtime")));
        // One user per test: a program left over from a failed test cannot refuse the next start.
        environment.insert(QStringLiteral("USER"),
            QStringLiteral("tamarune-tasks-e2e-%1-%2")
                .arg(QCoreApplication::applicationPid())
                .arg(runs));
        environment.remove(QStringLiteral("USERNAME"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        return environment;
    }

    QString dataFile(const QString &name) const
    {
        return scratch->filePath(QStringLiteral("data/Tamarune/") + name);
    }

    QStringList storedTaskDescriptions() const
    {
        QStringList descriptions;
        const QJsonArray tasks = readJsonObject(dataFile(QStringLiteral("tasks.json")))
                                     .value(QLatin1String("tasks"))
                                     .toArray();
        for (const QJsonValue &task : tasks) {
            descriptions << task.toObject().value(QLatin1String("description")).toString();
        }
        return descriptions;
    }

    QJsonObject storedSettings() const
    {
        return readJsonObject(dataFile(QStringLiteral("settings.json")));
    }

    PrivateSessionBus bus;
    QProcess windowManager;
    std::unique_ptr<QTemporaryDir> scratch;
    int runs = 0;
};

QTEST_MAIN(TestTasksEndToEnd)
#include "tst_TasksEndToEnd.moc"
