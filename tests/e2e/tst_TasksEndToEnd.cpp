// The task list and settings pages driven the way a user drives them: the real program on an X
// server with a window manager, mouse clicks and typing through xdotool. What was chosen before
// the window was closed must be there after the next start, both in the files the program keeps
// and on the screen: parts of the window are grabbed before the close and compared with the same
// parts after the next start.
//
// Every test runs the program as a made-up user with a HOME, data folder and session bus of its
// own. Positions are in the default 400 x 420 window, as its layout places them.

#include "DesktopSession.h"
#include "JsonFile.h"
#include "Program.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <csignal>

namespace {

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

} // namespace

class TestTasksEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(session.start(), qPrintable(session.errorString())); }

    void init() { QVERIFY2(session.newUser(), qPrintable(session.errorString())); }

    void todoEntriesSurviveARestart()
    {
        QImage oneEntry;
        {
            Program program(session.environment());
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

        Program program(session.environment());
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
            Program program(session.environment());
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
        Program program(session.environment());
        QVERIFY2(program.waitForWindow(), program.output().constData());
        QVERIFY(program.click(tasksTabButton));
        QTRY_COMPARE_WITH_TIMEOUT(program.grab(dateFilterArea), lastWeekShown, stepTimeoutMs);
        QCOMPARE(program.close(), 0);
    }

    void uncheckedSettingStaysUnchecked()
    {
        QImage uncheckedShown;
        {
            Program program(session.environment());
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

        Program program(session.environment());
        QVERIFY2(program.waitForWindow(), program.output().constData());
        QVERIFY(program.click(settingsTabButton));
        QTRY_COMPARE_WITH_TIMEOUT(program.grab(checkboxesArea), uncheckedShown, stepTimeoutMs);
        QCOMPARE(program.close(), 0);
    }

    // A description of 50 MB, from a damaged or hostile file, once froze the window in text
    // layout as the list opened: the program must load it, show the list and still end at once
    // when asked.
    void hugeDescriptionKeepsTheWindowResponsive()
    {
        const QString huge(50 * 1024 * 1024, QLatin1Char('x'));
        const QJsonObject todo { { "description", huge }, { "start_time", "9999-12-30T00:00:00" },
            { "time_spent", 0 } };
        const QJsonObject done { { "description", huge },
            { "start_time", QDateTime::currentDateTime().toString(Qt::ISODate) },
            { "time_spent", 60000 } };
        const QString path = session.dataFile(QStringLiteral("tasks.json"));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray content
                = QJsonDocument(QJsonObject { { "tasks", QJsonArray { todo, done } } }).toJson();
            QVERIFY(file.write(content) == content.size());
        }

        Program program(session.environment());
        QVERIFY2(program.waitForWindow(), program.output().constData());
        const QImage setupShown = program.stillGrab(belowTheInput);
        QVERIFY(program.click(tasksTabButton));
        const QImage doneShown = program.changedGrab(belowTheInput, setupShown);
        QVERIFY(!doneShown.isNull());
        QVERIFY(program.click(todoLink));
        QVERIFY(!program.changedGrab(belowTheInput, doneShown).isNull());

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        QCOMPARE(::kill(static_cast<pid_t>(program.process().processId()), SIGTERM), 0);
        QVERIFY2(program.process().waitForFinished(3000),
            qPrintable(QString::number(sinceSignal.elapsed())));
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        // Nothing changed, so nothing was cut short.
        QCOMPARE(storedTaskDescriptions(), (QStringList { huge, huge }));
    }

private:
    QStringList storedTaskDescriptions() const
    {
        QStringList descriptions;
        const QJsonArray tasks = readJsonObject(session.dataFile(QStringLiteral("tasks.json")))
                                     .value(QLatin1String("tasks"))
                                     .toArray();
        for (const QJsonValue &task : tasks) {
            descriptions << task.toObject().value(QLatin1String("description")).toString();
        }
        return descriptions;
    }

    QJsonObject storedSettings() const
    {
        return readJsonObject(session.dataFile(QStringLiteral("settings.json")));
    }

    DesktopSession session;
};

QTEST_MAIN(TestTasksEndToEnd)
#include "tst_TasksEndToEnd.moc"
