// A timer run as a dock sees it: the LauncherEntry signals on a private session bus.
#include "LauncherEntryListener.h"
#include "ManualClock.h"
#include "Models/SettingsModel.h"
#include "Models/TaskModel.h"
#include "Platform/LauncherEntryProgress.h"
#include "PrivateSessionBus.h"
#include "RecordingNotificationService.h"
#include "Services/RunAnnouncer.h"
#include "TestEnvironment.h"

#include <QGuiApplication>
#include <QtTest>

class TestRunAnnouncerDock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QGuiApplication::setDesktopFileName(QStringLiteral("tamarune"));
        QVERIFY2(bus.isRunning(), qPrintable(bus.errorString()));
    }

    void runAsTheDockSeesIt_data()
    {
        QTest::addColumn<bool>("showTaskBarProgress");
        QTest::addRow("taskbar progress on") << true;
        QTest::addRow("taskbar progress off") << false;
    }

    void runAsTheDockSeesIt()
    {
        QFETCH(bool, showTaskBarProgress);

        // The timer and the dock get separate connections named after the data row, so one row's
        // signals stay apart from the other's.
        const QDBusConnection sender
            = bus.connect(QStringLiteral("timer-%1").arg(QTest::currentDataTag()));
        LauncherEntryListener dock(
            bus.connect(QStringLiteral("dock-%1").arg(QTest::currentDataTag())));
        QVERIFY(dock.isListening());

        TestEnvironment test;
        ManualClock clock;
        RecordingNotificationService notifications;
        Models::SettingsModel settings(test.environment(), clock);
        settings.load();
        // With the setting off, the dock may still receive updates, but none of them may show
        // progress.
        settings.setShowTaskBarProgress(showTaskBarProgress);
        Platform::LauncherEntryProgress progress(sender);
        Models::TaskModel model(test.environment(), clock);
        Services::RunAnnouncer announcer(model, notifications, settings, &progress);

        model.setMinutes(1);
        QVERIFY(model.start());
        // A full minute ends the run.
        clock.advance(60000);
        QVERIFY(!model.getInProgress());
        // The updates are read only after syncing with the sender's connection succeeds.
        QVERIFY(dock.sync(sender));

        const QList<LauncherEntryUpdate> updates = dock.updates();
        if (!showTaskBarProgress) {
            for (const LauncherEntryUpdate &update : updates) {
                QVERIFY(!update.visible);
            }
            return;
        }
        QVERIFY(updates.size() > 3);
        QCOMPARE(updates.first().appUri, QStringLiteral("application://tamarune.desktop"));
        QVERIFY(updates.first().visible);
        // The first update is shown and full, at progress 1.0.
        QCOMPARE(updates.first().progress, 1.0);
        // Every update between the first and the last must be well formed, shown, and strictly
        // below the one before it, so no value is sent twice.
        for (int i = 1; i < updates.size() - 1; ++i) {
            QVERIFY(updates.at(i).wellFormed);
            QVERIFY(updates.at(i).visible);
            QVERIFY2(updates.at(i).progress < updates.at(i - 1).progress,
                qPrintable(QString::number(i)));
        }
        // The last update hides the progress.
        QVERIFY(!updates.last().visible);
    }

private:
    // One bus is shared by all rows and is checked once in initTestCase.
    PrivateSessionBus bus;
};

QTEST_GUILESS_MAIN(TestRunAnnouncerDock)
#include "tst_RunAnnouncerDock.moc"
