#include "Common/Logger.h"
#include "LogFile.h"
#include "ManualClock.h"
#include "MessageRecorder.h"
#include "Models/JournalDatabase.h"
#include "Models/JournalRun.h"
#include "Models/TaskCategory.h"
#include "RecordingNotificationService.h"
#include "TamaruneApp.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include <QAbstractItemModel>
#include <QJsonArray>

#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {
// The application object over a temporary data folder, with the desktop and the clock stood in.
struct AppFixture
{
    explicit AppFixture(TestEnvironment &test)
        : app(test.environment(), notifications, clock, nullptr)
    { }

    ManualClock clock;
    RecordingNotificationService notifications;
    TamaruneApp app;
};

// The application with one TODO entry, "Write the letter", to start and stop and bring back by
// Undo; it keeps the records the controller adds and spies on those it withdraws.
struct TodoRunFixture : AppFixture
{
    explicit TodoRunFixture(TestEnvironment &test)
        : AppFixture(test)
        , written(test.writeFile(QStringLiteral("tasks.json"),
              R"({"tasks":[{"description":"Write the letter","start_time":"9999-12-30T00:00:00","time_spent":0}]})"))
        , withdrawn(&app.getTasksController(), &Models::TasksController::recordWithdrawn)
    {
        app.initialize();
        QObject::connect(&app.getTasksController(), &Models::TasksController::recordAdded,
            [this](const Models::TaskItem &record) { added.append(record); });
    }

    bool written = false;
    QList<Models::TaskItem> added;
    QSignalSpy withdrawn;
};

QJsonArray storedTasks(TestEnvironment &test)
{
    return QJsonDocument::fromJson(test.readFile(QStringLiteral("tasks.json")))
        .object()
        .value("tasks")
        .toArray();
}
} // namespace

class TestTamaruneApp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every application object of this run asks this server for its remote configuration.
        server = std::make_unique<TestHttpServer>();
        qputenv("TAMARUNE_API_URL", server->url(QStringLiteral("/v1/")).toUtf8());
    }

    void initializeLoadsTheSettings()
    {
        TestEnvironment test;
        QVERIFY(
            test.writeFile(QStringLiteral("settings.json"), R"({"todoReminderSelectedIndex":3})"));
        AppFixture fixture(test);
        TamaruneApp &app = fixture.app;
        QCOMPARE(app.getSettingsModel().getTodoReminderSelectedIndex(), 2);
        app.initialize();
        QCOMPARE(app.getSettingsModel().getTodoReminderSelectedIndex(), 3);
    }

    void qmlSeesThePublishedObjectsAndTypes()
    {
        TestEnvironment test;
        AppFixture fixture(test);
        TamaruneApp &app = fixture.app;
        app.initialize();
        QQmlEngine engine;
        app.setupUI(engine.rootContext());

        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml 2.15
            import Tamarune 1.0
            QtObject {
                property int reminder: settings.todoReminderSelectedIndex
                property string timeLeft: taskModel.timeLeft
                property string panel: uiColors.panelColor
                property int shownTasks: tasksList.rowCount()
                property bool hasApp: tamaruneApp !== null && typeof tamaruneApp.shutdown === "function"
                property bool debugFlag: debug
                property int todo: UICategory.Todo
                property int removed: UICategory.Removed
                property int thisMonth: UICategory.ThisMonth
                property int rowHeight: Theme.rowHeight
            })",
            QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("reminder").toInt(), 2);
        QCOMPARE(object->property("timeLeft").toString(), QStringLiteral("00:00:00"));
        QCOMPARE(object->property("panel").toString(), QStringLiteral("#fafafa"));
        QCOMPARE(object->property("shownTasks").toInt(), 0);
        // QML sees the filtered view, never the list itself.
        QCOMPARE(
            engine.rootContext()->contextProperty(QStringLiteral("tasksList")).value<QObject *>(),
            static_cast<QObject *>(&app.getFilteredTasksListModel()));
        QCOMPARE(object->property("hasApp").toBool(), true);
        QCOMPARE(object->property("debugFlag").toBool(), false);
        QCOMPARE(object->property("todo").toInt(), 4);
        QCOMPARE(object->property("removed").toInt(), 7);
        QCOMPARE(object->property("thisMonth").toInt(), 3);
        QCOMPARE(object->property("rowHeight").toInt(), 30);

        QVERIFY(QMetaType::type("CategoryID") != QMetaType::UnknownType);
        QCOMPARE(QMetaType::type("CategoryID"), qMetaTypeId<Models::TaskCategory::CategoryID>());
    }

    void uiCategoryCannotBeCreated()
    {
        TestEnvironment test;
        AppFixture fixture(test);
        TamaruneApp &app = fixture.app;
        app.initialize();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import Tamarune 1.0\nUICategory {}\n", QUrl());
        QVERIFY(component.isError());
        QVERIFY2(
            component.errorString().contains(QStringLiteral("Cannot create UICategory in Qml")),
            qPrintable(component.errorString()));
    }

    void shutdownCarriesOutPendingSaves()
    {
        TestEnvironment test;
        AppFixture fixture(test);
        TamaruneApp &app = fixture.app;
        app.initialize();
        app.getSettingsModel().setShowTaskBarProgress(false);
        fixture.clock.advance(200);
        QVERIFY(app.getSettingsModel().hasPendingAction());
        QVERIFY(!QFileInfo::exists(test.filePath(QStringLiteral("settings.json"))));

        app.shutdown();
        const QJsonObject saved
            = QJsonDocument::fromJson(test.readFile(QStringLiteral("settings.json"))).object();
        QCOMPARE(saved.value("showTaskbarProgress"), QJsonValue(false));
        QVERIFY(!app.getSettingsModel().hasPendingAction());
    }

    // A data folder that could not be made before the application object listened still
    // reaches the desktop once.
    void earlierFailureIsNotifiedAtStart()
    {
        TestEnvironment test;
        QVERIFY(test.writeFile(QStringLiteral("blocker"), "x"));
        // The logger of an earlier test owns the messages now, so they are recorded by hand.
        MessageRecorder recorder;
        QVERIFY(!test.environment().ensureDirExists(
            { QStringLiteral("blocker"), QStringLiteral("logs") }));
        QCOMPARE(recorder.count(QtWarningMsg, QStringLiteral("Creating folder")), 1);
        AppFixture fixture(test);
        fixture.app.initialize();
        QCOMPARE(fixture.notifications.messages.size(), 1);
        QCOMPARE(
            fixture.notifications.messages.first().title, QStringLiteral("Could not save logs"));
        QVERIFY2(
            fixture.notifications.messages.first().text.contains(QStringLiteral("Not a directory")),
            qPrintable(fixture.notifications.messages.first().text));
    }

    // The start after a crash tells where the report is, once; a later crash is told again.
    void crashIsAnnouncedAtTheNextStartOnce()
    {
        TestEnvironment test;
        QVERIFY(test.writeFile(QStringLiteral("crashes/Tamarune_20261201_120000.dmp"), "MDMP"));
        const QString folder = QDir::toNativeSeparators(test.filePath(QStringLiteral("crashes")));
        const auto crashMessages = [](const AppFixture &fixture) {
            int count = 0;
            for (const RecordingNotificationService::Message &message :
                fixture.notifications.messages) {
                count += message.title == QLatin1String("Tamarune closed unexpectedly") ? 1 : 0;
            }
            return count;
        };
        for (int start = 1; start <= 3; ++start) {
            if (start == 3) {
                QVERIFY(test.writeFile(
                    QStringLiteral("crashes/Tamarune_20261201_120000-2.dmp"), "MDMP"));
            }
            MessageRecorder recorder;
            AppFixture fixture(test);
            fixture.app.initialize();
            const int expected = start == 2 ? 0 : 1;
            QCOMPARE(crashMessages(fixture), expected);
            QCOMPARE(
                recorder.count(QtWarningMsg, QStringLiteral("The last run crashed")), expected);
            if (expected == 1) {
                const auto &message = fixture.notifications.messages.constLast();
                QVERIFY2(message.text.contains(folder), qPrintable(message.text));
                QCOMPARE(message.kind, Services::INotificationService::MessageKind::Problem);
            }
        }
    }

    void shutdownStopsLoggingAfterTheSaves()
    {
        TestEnvironment test;
        const QString logPath = test.filePath(QStringLiteral("logs/tamarune-test.log"));
        Common::Logger::getInstance().setLogFilePath(logPath);
        AppFixture fixture(test);
        fixture.app.initialize();
        fixture.app.getSettingsModel().setShowTaskBarProgress(false);

        fixture.app.shutdown();
        QTRY_VERIFY_WITH_TIMEOUT(
            LogFile::decodedLines(logPath).contains(QStringLiteral("Logging stopped.")), 30000);
        const QStringList lines = LogFile::decodedLines(logPath);
        const int saved = lines.indexOf(
            QRegularExpression(QStringLiteral(".* Models::SettingsModel::doSaveAllValues - #")));
        QVERIFY2(saved >= 0 && saved < lines.indexOf(QStringLiteral("Logging stopped.")),
            qPrintable(lines.join('\n')));
        Common::Logger::getInstance().setLogFilePath(QString());
    }

    // The program closes only once the installer runs: otherwise it would never come back.
    void upgradeThatCannotStartTheInstallerKeepsTheProgramOpen()
    {
        TestEnvironment test;
        AppFixture fixture(test);
        TamaruneApp &app = fixture.app;
        QSignalSpy initiated(&app, &TamaruneApp::upgradeInitiated);
        QSignalSpy failed(&app, &TamaruneApp::upgradeFailed);
        app.upgradeNow();
        QCOMPARE(initiated.count(), 0);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(fixture.notifications.messages.size(), 1);
        QCOMPARE(fixture.notifications.messages.first().kind,
            Services::INotificationService::MessageKind::Problem);
        QCOMPARE(fixture.notifications.messages.first().text, failed.first().first().toString());
        QVERIFY(!app.getUpdateService().getUpgradeRequested());
    }

    void todoEntryThroughAFinishedRun()
    {
        TestEnvironment test;
        QVERIFY(test.writeFile(QStringLiteral("tasks.json"),
            R"({"tasks":[{"description":"Write the letter","start_time":"9999-12-30T00:00:00","time_spent":0}]})"));
        AppFixture fixture(test);
        TamaruneApp &app = fixture.app;
        app.initialize();
        Models::FilteredTasksListModel &view = app.getFilteredTasksListModel();

        view.setCategory(Models::TaskCategory::Todo);
        QVERIFY(view.startTask(0));
        app.getTaskModel().setMinutes(1);
        QVERIFY(app.getTaskModel().start());
        fixture.clock.advance(59999);
        QVERIFY(app.getTaskModel().getInProgress());
        fixture.clock.advance(1);
        QVERIFY(!app.getTaskModel().getInProgress());

        QCOMPARE(view.rowCount(), 0);
        QCOMPARE(
            int(app.getTasksListModel().recordAt(0)->category), int(Models::TaskCategory::Removed));
        view.setCategory(Models::TaskCategory::Today);
        QCOMPARE(view.rowCount(), 1);
        QCOMPARE(view.index(0, 0).data(Models::TasksListModel::DescriptionRole).toString(),
            QStringLiteral("Write the letter"));
        QCOMPARE(view.index(0, 0).data(Models::TasksListModel::DurationRole).toString(),
            QStringLiteral("01:00"));
    }

    void runStoppedByShutdownSurvivesTheApplication()
    {
        TestEnvironment test;
        {
            AppFixture fixture(test);
            fixture.app.initialize();
            fixture.app.getTaskModel().setTaskDescription(QStringLiteral("Read the paper"));
            QVERIFY(fixture.app.getTaskModel().start());
            fixture.clock.advance(42000);
            fixture.app.shutdown();
            QVERIFY(!fixture.app.getTaskModel().getInProgress());
        }
        const QJsonArray stored = storedTasks(test);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().toObject().value("description").toString(),
            QStringLiteral("Read the paper"));
        QCOMPARE(stored.first().toObject().value("time_spent").toInt(), 42000);

        AppFixture next(test);
        next.app.initialize();
        next.app.getFilteredTasksListModel().setCategory(Models::TaskCategory::Today);
        QCOMPARE(next.app.getFilteredTasksListModel().rowCount(), 1);
    }

    // Closed while paused: the run is saved as stopped, with the time worked and not the pause.
    void runPausedAtShutdownKeepsItsFocusedTime()
    {
        TestEnvironment test;
        {
            AppFixture fixture(test);
            fixture.app.initialize();
            Models::TaskModel &model = fixture.app.getTaskModel();
            model.setTaskDescription(QStringLiteral("Read the paper"));
            QVERIFY(model.start());
            fixture.clock.advance(42000);
            model.pause();
            fixture.clock.advance(15 * 60000);
            fixture.app.shutdown();
            QVERIFY(!model.getInProgress());
            QCOMPARE(model.getLastTask()->pausedMillis, qint64(15 * 60000));
        }
        const QJsonArray stored = storedTasks(test);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().toObject().value("time_spent").toInt(), 42000);
        // The file keeps its format: the pause is not stored there.
        QCOMPARE(stored.first().toObject().keys(),
            (QStringList { "description", "start_time", "time_spent" }));
    }

    // Undo after Stop takes the record back out of the list and tasks.json, says which, and
    // puts the TODO entry back under way; the run then ends with one record.
    void undoWithdrawsTheStoppedRunsRecord()
    {
        TestEnvironment test;
        TodoRunFixture fixture(test);
        QVERIFY(fixture.written);
        TamaruneApp &app = fixture.app;
        Models::TaskModel &model = app.getTaskModel();
        Models::FilteredTasksListModel &view = app.getFilteredTasksListModel();
        const QList<Models::TaskItem> &added = fixture.added;
        QSignalSpy &withdrawnSpy = fixture.withdrawn;

        view.setCategory(Models::TaskCategory::Todo);
        QVERIFY(view.startTask(0));
        model.setMinutes(1);
        QVERIFY(model.start());
        fixture.clock.advance(20000);
        model.stop();
        QCOMPARE(added.size(), 1);
        const Models::TaskItem record = added.first();
        QCOMPARE(record.timeSpent, 20000);
        // Saved, as a second after any change.
        fixture.clock.advance(1000);
        QCOMPARE(storedTasks(test).size(), 1);
        QCOMPARE(storedTasks(test).first().toObject().value("time_spent").toInt(), 20000);

        // The Setup page's fields are the next run's: the run brought back keeps its length.
        model.setMinutes(5);
        fixture.clock.advance(5000);
        QVERIFY(model.undo());
        QCOMPARE(withdrawnSpy.size(), 1);
        QCOMPARE(withdrawnSpy.first().first().toInt(), record.id);
        fixture.clock.advance(1000);
        // tasks.json holds the TODO entry again, and no record.
        QCOMPARE(storedTasks(test).size(), 1);
        QCOMPARE(storedTasks(test).first().toObject().value("time_spent").toInt(), 0);
        view.setCategory(Models::TaskCategory::Today);
        QCOMPARE(view.rowCount(), 0);
        QCOMPARE(int(app.getTasksListModel().recordAt(0)->category),
            int(Models::TaskCategory::TodoInProgress));

        fixture.clock.advance(40000);
        QVERIFY(!model.getInProgress());
        fixture.clock.advance(1000);
        const QJsonArray stored = storedTasks(test);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().toObject().value("description").toString(),
            QStringLiteral("Write the letter"));
        QCOMPARE(stored.first().toObject().value("time_spent").toInt(), 60000);
        QCOMPARE(model.getLastTask()->pausedMillis, qint64(6000));
        QCOMPARE(view.rowCount(), 1);

        // The journal, too, holds the one run that ended, with the time between Stop and Undo
        // as a pause.
        app.getRunJournal().close();
        QVector<Models::JournalRun> runs;
        Models::JournalDatabase journal(
            app.getRunJournal().getFilePath(), QString(), false, fixture.clock);
        QVERIFY(journal.open(false));
        QVERIFY(journal.forEachRun([&runs](const Models::JournalRun &run) { runs.append(run); }));
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().description, QStringLiteral("Write the letter"));
        QVERIFY(runs.first().finished);
        QCOMPARE(runs.first().focusedMs, qint64(60000));
        QCOMPARE(runs.first().pausedMs, qint64(6000));
        QCOMPARE(runs.first().plannedMs, qint64(60000));
    }

    // Undo after Cancel puts the TODO entry back under way; a break, however it ends, is never
    // recorded.
    void cancelledRunComesBackAndBreaksLeaveNoRecord()
    {
        TestEnvironment test;
        TodoRunFixture fixture(test);
        QVERIFY(fixture.written);
        TamaruneApp &app = fixture.app;
        Models::TaskModel &model = app.getTaskModel();
        Models::FilteredTasksListModel &view = app.getFilteredTasksListModel();
        const QList<Models::TaskItem> &added = fixture.added;
        QSignalSpy &withdrawnSpy = fixture.withdrawn;

        view.setCategory(Models::TaskCategory::Todo);
        QVERIFY(view.startTask(0));
        QVERIFY(model.start());
        model.cancel();
        QCOMPARE(view.rowCount(), 1);
        QVERIFY(model.undo());
        QCOMPARE(view.rowCount(), 0);
        QVERIFY(withdrawnSpy.isEmpty());
        model.cancel();

        app.getSettingsModel().setBreakMinutes(10);
        app.startBreak();
        QVERIFY(model.getIsBreak());
        fixture.clock.advance(10 * 60000);
        QVERIFY(!model.getInProgress());
        app.startBreak();
        fixture.clock.advance(60000);
        app.shutdown();
        QVERIFY(!model.getInProgress());
        QVERIFY(added.isEmpty());
        const QJsonArray stored = storedTasks(test);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().toObject().value("time_spent").toInt(), 0);
    }

    // A run ended early in its first second, then a jump of the clock (a suspend, a stopped
    // process): a stopped run is listed once with the time it ran, a cancelled one not at all,
    // and neither ever finishes.
    void runEndedInItsFirstSecondLeavesOneRecord_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<int>("moment");

        for (const int moment : { 0, 1, 200, 499, 500, 501, 999 }) {
            QTest::addRow("stopped at %d ms", moment) << false << moment;
            QTest::addRow("cancelled at %d ms", moment) << true << moment;
        }
    }

    void runEndedInItsFirstSecondLeavesOneRecord()
    {
        QFETCH(bool, cancelled);
        QFETCH(int, moment);

        TestEnvironment test;
        AppFixture fixture(test);
        fixture.app.initialize();
        Models::TaskModel &model = fixture.app.getTaskModel();
        model.setTaskDescription(QStringLiteral("Sort the mail"));
        QVERIFY(model.start());
        fixture.clock.advance(moment);
        if (cancelled) {
            model.cancel();
        } else {
            model.stop();
        }
        const QStringList calls = fixture.notifications.calls;
        fixture.clock.suspend(3600000);
        fixture.clock.advance(3600000);

        QCOMPARE(fixture.notifications.calls, calls);
        QVERIFY(fixture.notifications.messages.isEmpty());
        QCOMPARE(model.getLastTask()->timeSpent, cancelled ? 25 * 60000 : moment);
        Models::TasksListModel &list = fixture.app.getTasksListModel();
        QCOMPARE(list.rowCount(), cancelled ? 0 : 1);
        if (!cancelled) {
            QCOMPARE(list.recordAt(0)->description, QStringLiteral("Sort the mail"));
            QCOMPARE(list.recordAt(0)->timeSpent, moment);
        }
    }

    // A quit request closes the window; should its closing sequence not end the program, the
    // application shuts down by itself five seconds later.
    void quitRequestFallsBackToAShutdown()
    {
        TestEnvironment test;
        AppFixture fixture(test);
        fixture.app.initialize();
        QQuickWindow window;
        fixture.app.setupWindow(&window);
        QVERIFY(fixture.app.getTaskModel().start());

        fixture.app.requestQuit();
        fixture.clock.advance(4999);
        QVERIFY(fixture.app.getTaskModel().getInProgress());
        fixture.clock.advance(1);
        QVERIFY(!fixture.app.getTaskModel().getInProgress());
        QCOMPARE(fixture.app.getTasksListModel().rowCount(), 1);
    }

    // The tray's menu acts on the run and on the program; the end is heard as the user chose.
    void trayMenuAndSoundAreWired()
    {
        TestEnvironment test;
        QVERIFY(test.writeFile(QStringLiteral("settings.json"), R"({"playSound":false})"));
        {
            AppFixture fixture(test);
            fixture.app.initialize();
            Models::TaskModel &run = fixture.app.getTaskModel();
            const auto &actions = fixture.notifications.trayActions;
            QVERIFY(actions.stop && actions.cancel && actions.quit);

            QVERIFY(run.start());
            actions.stop();
            QVERIFY(!run.getInProgress());
            QCOMPARE(fixture.app.getTasksListModel().rowCount(), 1);
            // A menu left open past the end of the run changes nothing.
            actions.stop();
            actions.cancel();
            QCOMPARE(fixture.app.getTasksListModel().rowCount(), 1);
            QVERIFY(run.start());
            actions.cancel();
            QVERIFY(!run.getInProgress());

            QVERIFY(fixture.notifications.soundPlayer == nullptr);
            fixture.app.getSettingsModel().setPlaySound(true);
            QVERIFY(fixture.notifications.soundPlayer != nullptr);

            QVERIFY(run.start());
            actions.quit();
            QVERIFY(!run.getInProgress());
        }
    }

    void pendingTodoChangeSurvivesTheApplication()
    {
        TestEnvironment test;
        {
            AppFixture fixture(test);
            fixture.app.initialize();
            fixture.app.getFilteredTasksListModel().addTodoTask(QStringLiteral("Call the plumber"));
            fixture.clock.advance(200);
            QVERIFY(fixture.app.getTasksListModel().hasPendingAction());
        }
        QCOMPARE(storedTasks(test).size(), 1);
    }

    void remoteConfigurationIsFetchedEverySixthReevaluation()
    {
        if (!TamaruneApp::getUpdatesBuiltIn()) {
            QSKIP("built without the network");
        }
        server->setRoute("/v1/tasks_config.json", TestHttpServer::Mode::Ok, R"({"tip":1})");
        // Earlier tests' programs fetched too, when their clocks passed an hour; once the server
        // has seen all their connections close, their requests are counted and none is late.
        QTRY_COMPARE_WITH_TIMEOUT(server->openConnections(), 0, 20000);
        const int earlier = server->requestCount("/v1/tasks_config.json");
        TestEnvironment test;
        AppFixture fixture(test);
        fixture.app.initialize();
        QSignalSpy arrived(
            &fixture.app.getRemoteConfig(), &Connectivity::RemoteConfig::configArrived);
        // The 1st, 7th and 13th re-evaluation fetch; each fetch is waited for before the next
        // re-evaluations, so one that came too early would show in the count of documents. The
        // server may see a request twice: Qt sends it again when a kept-alive connection closes
        // under it, so only the documents are counted exactly.
        int fetches = 0;
        for (int i = 0; i < 13; ++i) {
            fixture.app.getTasksController().onReevaluation();
            if (i % 6 == 0) {
                ++fetches;
                QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), fetches, 20000);
                QVERIFY(server->requestCount("/v1/tasks_config.json") - earlier >= fetches);
            }
        }
        QCOMPARE(fixture.app.getReevaluationCount(), 13);
        fixture.app.shutdown();
        QVERIFY(fixture.app.getRequestsService().waitForWorkerThread());
        QCOMPARE(arrived.count(), 3);
        QCOMPARE(fixture.app.getRemoteConfig().getDocument().object().value("tip").toInt(), 1);
    }

    // With "Check for updates" off the program asks its server for nothing: no update check
    // starts, and the re-evaluations that would fetch the configuration do not. A build without
    // the network does not even when it is on.
    void checkForUpdatesOffContactsNoServer()
    {
        server->setRoute("/v1/tasks_config.json", TestHttpServer::Mode::Ok, R"({"tip":2})");
        server->setRoute("/v1/update-linux.json", TestHttpServer::Mode::Ok, "{}");
        QTRY_COMPARE_WITH_TIMEOUT(server->openConnections(), 0, 20000);
        const int configBefore = server->requestCount("/v1/tasks_config.json");
        const int updatesBefore = server->requestCount("/v1/update-linux.json");
        TestEnvironment test;
        QVERIFY(test.writeFile(QStringLiteral("settings.json"), R"({"checkForUpdates":false})"));
        AppFixture fixture(test);
        fixture.app.initialize();
        QVERIFY(!fixture.app.getUpdateService().isChecking());
        QSignalSpy arrived(
            &fixture.app.getRemoteConfig(), &Connectivity::RemoteConfig::configArrived);
        // The first re-evaluation is one that fetches.
        fixture.app.getTasksController().onReevaluation();
        // Turned on, the next fetching re-evaluation fetches: requests run in order, so one
        // asked for earlier would have arrived first.
        fixture.app.getSettingsModel().setCheckForUpdates(true);
        for (int i = 0; i < 6; ++i) {
            fixture.app.getTasksController().onReevaluation();
        }
        const int fetched = TamaruneApp::getUpdatesBuiltIn() ? 1 : 0;
        if (fetched > 0) {
            QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, 20000);
        }
        fixture.app.shutdown();
        QVERIFY(fixture.app.getRequestsService().waitForWorkerThread());
        QCOMPARE(arrived.count(), fetched);
        QCOMPARE(server->requestCount("/v1/tasks_config.json") - configBefore >= 1, fetched > 0);
        QCOMPARE(server->requestCount("/v1/update-linux.json"), updatesBefore);
    }

    void nullWindowIsReported()
    {
        TestEnvironment test;
        AppFixture fixture(test);
        TamaruneApp &app = fixture.app;
        // Recorded rather than expected through QtTest: once an application object has started
        // logging, the logger takes every message.
        MessageRecorder recorder;
        app.setupWindow(nullptr);
        QCOMPARE(recorder.messages(QtWarningMsg), QStringList { "Window is nullptr" });
    }

private:
    std::unique_ptr<TestHttpServer> server;
};

QTEST_MAIN(TestTamaruneApp)
#include "tst_TamaruneApp.moc"
