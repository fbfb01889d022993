/*
 * Checks how SettingsModel loads, checks and saves user settings, using a TestEnvironment profile
 * and a ManualClock that moves only when a test advances it. Preferences live in settings.json and
 * window geometry in states/settings.json. load() replaces wrongly typed or out-of-range values
 * with defaults and, for some inputs, keeps the original bytes in a settings.json.corrupt-* copy.
 * Each setter emits only on a real change and schedules a save one second later, which the tests
 * fire by advancing the clock; save() writes at once, and a model destroyed with a save pending
 * still writes it. Every test builds its own profile, clock and model and calls load() before
 * reading any value.
 */
#include "ManualClock.h"
#include "MessageRecorder.h"
#include "Models/SettingsModel.h"
#include "TestEnvironment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

using Models::SettingsModel;

namespace {
// Bytes that are not a JSON object give an empty object, so each value() lookup on it returns an
// undefined value rather than failing the parse.
QJsonObject parseObject(const QByteArray &content)
{
    return QJsonDocument::fromJson(content).object();
}
} // namespace

class TestSettingsModel : public QObject
{
    Q_OBJECT

private slots:
    // With no settings file, load() must leave the built-in defaults. Reminder index 2 pairs with
    // 1800000 ms, which is 30 minutes, and nothing waits to be saved because nothing changed.
    void freshProfileGivesTheDefaults()
    {
        TestEnvironment test;
        ManualClock clock;
        SettingsModel settings(test.environment(), clock);
        settings.load();

        QCOMPARE(settings.getShowTaskBarProgress(), true);
        QCOMPARE(settings.getShowProgressNotifications(), true);
        QCOMPARE(settings.getUseSimplifiedUI(), false);
        QCOMPARE(settings.getSelectedThemeIndex(), 0);
        QCOMPARE(settings.getSelectedTaskCategory(), 0);
        QCOMPARE(settings.getTodoReminderSelectedIndex(), 2);
        QCOMPARE(settings.getTodoReminderIntervalMs(), 1800000);
        QCOMPARE(settings.getShowTrayIcon(), true);
        QCOMPARE(settings.getPlaySound(), true);
        QVERIFY(!settings.hasPendingAction());
    }

    // Each row gives the file's bytes and the values load() must produce. The defaults are true,
    // true, 0, 2 and true, so a row that expects them shows the stored value was refused.
    void loadingReadsEachKeyByItsType_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("taskBar");
        QTest::addColumn<bool>("notifications");
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("reminder");
        QTest::addColumn<bool>("tray");
        // A value the model would replace with its default at the next save.
        QTest::addColumn<bool>("keptAside");

        QTest::addRow("every key set")
            << QByteArray(R"({"showTaskbarProgress":false,"showProgressNotifications":false,
                                  "selectedTaskCategory":3,"todoReminderSelectedIndex":0,"showTrayIcon":false})")
            << false << false << 3 << 0 << false << false;
        // Every value has the wrong JSON type: strings for bools, a number for a bool, a string
        // for an int and a fraction for an index. All fall back to their defaults, and the
        // original bytes are kept aside.
        QTest::addRow("values of other types fall back")
            << QByteArray(R"({"showTaskbarProgress":"no","showProgressNotifications":0,
                                  "selectedTaskCategory":"3","todoReminderSelectedIndex":1.5,"showTrayIcon":"false"})")
            << true << true << 0 << 2 << true << true;
        // Only showTaskbarProgress with a lowercase b is read. An unknown key is not treated as
        // damage, so nothing is set aside and the default stays.
        QTest::addRow("the property's spelling is not the key")
            << QByteArray(R"({"showTaskBarProgress":false})") << true << true << 0 << 2 << true
            << false;
        // Valid JSON that is an array, not an object: every value defaults and the file is set
        // aside.
        QTest::addRow("not an object")
            << QByteArray("[1, 2]") << true << true << 0 << 2 << true << true;
        // An empty file also gives the defaults, but unlike the array above it is not set aside.
        QTest::addRow("empty file") << QByteArray("") << true << true << 0 << 2 << true << false;
    }

    void loadingReadsEachKeyByItsType()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, taskBar);
        QFETCH(bool, notifications);
        QFETCH(int, category);
        QFETCH(int, reminder);
        QFETCH(bool, tray);
        QFETCH(bool, keptAside);

        TestEnvironment test;
        // The file is written before the model is built so that load() finds it.
        QVERIFY(test.writeFile(QStringLiteral("settings.json"), content));
        ManualClock clock;
        SettingsModel settings(test.environment(), clock);
        // The spy is connected before load(), so a change made by loading itself is counted.
        QSignalSpy taskBarSpy(&settings, &SettingsModel::showTaskBarProgressChanged);
        settings.load();

        QCOMPARE(settings.getShowTaskBarProgress(), taskBar);
        QCOMPARE(settings.getShowProgressNotifications(), notifications);
        QCOMPARE(settings.getSelectedTaskCategory(), category);
        QCOMPARE(settings.getTodoReminderSelectedIndex(), reminder);
        QCOMPARE(settings.getShowTrayIcon(), tray);
        // Loading announces a value that differs from the initial one, and like every change
        // it schedules a save.
        QCOMPARE(taskBarSpy.count(), taskBar ? 0 : 1);
        // Any value that differs from its default counts as a change. In 'every key set' all five
        // differ; in the other rows none do. So only the first row leaves a save pending.
        const bool changed = !taskBar || !notifications || category != 0 || reminder != 2 || !tray;
        QCOMPARE(settings.hasPendingAction(), changed);

        // A set-aside copy is named settings.json.corrupt- followed by a suffix; the wildcard
        // matches any suffix, and the copy must hold exactly the bytes that were read.
        const QStringList aside
            = QDir(test.root()).entryList({ QStringLiteral("settings.json.corrupt-*") });
        QCOMPARE(aside.size(), keptAside ? 1 : 0);
        if (keptAside) {
            QCOMPARE(test.readFile(aside.first()), content);
        }
    }

    // On unless the user turned it off: a value of another type is no consent to withdraw.
    void updateCheckIsOnUnlessTurnedOff_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("keptAside");
        // An empty object is valid: the check stays on and nothing is set aside.
        QTest::addRow("no settings yet") << QByteArray("{}") << true << false;
        QTest::addRow("turned off") << QByteArray(R"({"checkForUpdates":false})") << false << false;
        // The string "false" is refused like any other wrong type. The check stays on and the file
        // is set aside.
        QTest::addRow("text, not a choice")
            << QByteArray(R"({"checkForUpdates":"false"})") << true << true;
    }

    void updateCheckIsOnUnlessTurnedOff()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, on);
        QFETCH(bool, keptAside);
        TestEnvironment test;
        QVERIFY(test.writeFile(QStringLiteral("settings.json"), content));
        ManualClock clock;
        SettingsModel settings(test.environment(), clock);
        settings.load();
        QCOMPARE(settings.getCheckForUpdates(), on);
        QCOMPARE(QDir(test.root()).entryList({ QStringLiteral("settings.json.corrupt-*") }).size(),
            keptAside ? 1 : 0);
    }

    void settersEmitOnlyOnChange()
    {
        TestEnvironment test;
        ManualClock clock;
        SettingsModel settings(test.environment(), clock);
        settings.load();
        QSignalSpy traySpy(&settings, &SettingsModel::showTrayIconChanged);
        QSignalSpy reminderSpy(&settings, &SettingsModel::todoReminderSelectedIndexChanged);
        QSignalSpy categorySpy(&settings, &SettingsModel::selectedTaskCategoryChanged);

        // After load() on an empty profile these values already equal the defaults, so neither
        // setter emits.
        settings.setShowTrayIcon(true);
        settings.setSelectedTaskCategory(0);
        QCOMPARE(traySpy.count(), 0);
        QCOMPARE(categorySpy.count(), 0);

        settings.setShowTrayIcon(false);
        QCOMPARE(traySpy.count(), 1);
        // takeFirst removes the recorded call, so later counts start again from zero.
        QCOMPARE(traySpy.takeFirst().at(0).toBool(), false);

        // Index 0 maps to 3600000 ms and index 1 to 900000 ms. Read as a bool, the first signal
        // argument is false after index 0 and true after index 1, and that difference is all these
        // checks look at.
        settings.setTodoReminderSelectedIndex(0);
        QCOMPARE(reminderSpy.count(), 1);
        QCOMPARE(reminderSpy.takeFirst().at(0).toBool(), false);
        QCOMPARE(settings.getTodoReminderIntervalMs(), 3600000);
        settings.setTodoReminderSelectedIndex(1);
        QCOMPARE(reminderSpy.takeFirst().at(0).toBool(), true);
        QCOMPARE(settings.getTodoReminderIntervalMs(), 900000);
    }

    // Every choice reaches the disk a second after it is made, without waiting for the window
    // to close: a crash later on must not take it back.
    void everyChoiceIsSavedWhenMade_data()
    {
        // property is the Q_PROPERTY name that QML writes and key is the JSON key in
        // settings.json. The two differ only for taskbar progress, where the key has a lowercase
        // b.
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("stored");

        QTest::addRow("taskbar progress") << "showTaskBarProgress" << QVariant(false)
                                          << "showTaskbarProgress" << QJsonValue(false);
        QTest::addRow("progress notifications") << "showProgressNotifications" << QVariant(false)
                                                << "showProgressNotifications" << QJsonValue(false);
        QTest::addRow("tray icon")
            << "showTrayIcon" << QVariant(false) << "showTrayIcon" << QJsonValue(false);
        QTest::addRow("sound at the end")
            << "playSound" << QVariant(false) << "playSound" << QJsonValue(false);
        QTest::addRow("reminder interval") << "todoReminderSelectedIndex" << QVariant(1)
                                           << "todoReminderSelectedIndex" << QJsonValue(1);
        QTest::addRow("date range")
            << "selectedTaskCategory" << QVariant(3) << "selectedTaskCategory" << QJsonValue(3);
        QTest::addRow("theme") << "selectedThemeIndex" << QVariant(1) << "selectedThemeIndex"
                               << QJsonValue(1);
        QTest::addRow("update check")
            << "checkForUpdates" << QVariant(false) << "checkForUpdates" << QJsonValue(false);
        QTest::addRow("pause while asleep")
            << "pauseWhileAsleep" << QVariant(false) << "pauseWhileAsleep" << QJsonValue(false);
        QTest::addRow("break length")
            << "breakMinutes" << QVariant(15) << "breakMinutes" << QJsonValue(15);
    }

    // A break lasts 5, 10 or 15 minutes; a hand-edited file cannot make it anything else.
    void breakLengthIsOneOfTheChoices_data()
    {
        // Each row gives the file's bytes, the expected break length and pauseWhileAsleep. The
        // defaults are 5 minutes and true.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("pauseWhileAsleep");

        QTest::addRow("defaults") << QByteArray("{}") << 5 << true;
        QTest::addRow("ten, awake")
            << QByteArray(R"({"breakMinutes":10,"pauseWhileAsleep":false})") << 10 << false;
        // 7 is not one of the three lengths and -15 is only the negative of one, so both fall back
        // to 5 and leave pauseWhileAsleep at its default.
        QTest::addRow("seven is no choice") << QByteArray(R"({"breakMinutes":7})") << 5 << true;
        QTest::addRow("negative") << QByteArray(R"({"breakMinutes":-15})") << 5 << true;
    }

    void breakLengthIsOneOfTheChoices()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, minutes);
        QFETCH(bool, pauseWhileAsleep);

        TestEnvironment test;
        QVERIFY(test.writeFile(QStringLiteral("settings.json"), content));
        ManualClock clock;
        SettingsModel settings(test.environment(), clock);
        settings.load();
        QCOMPARE(settings.getBreakMinutes(), minutes);
        QCOMPARE(settings.getPauseWhileAsleep(), pauseWhileAsleep);
    }

    void everyChoiceIsSavedWhenMade()
    {
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        QFETCH(QString, key);
        QFETCH(QJsonValue, stored);

        TestEnvironment test;
        ManualClock clock;
        SettingsModel settings(test.environment(), clock);
        settings.load();
        // The spy starts after load(), so it counts only the save caused by the set below.
        QSignalSpy savedSpy(&settings, &SettingsModel::settingsSaved);

        // As QML sets it.
        QVERIFY(settings.setProperty(qPrintable(property), value));
        // One millisecond short of the one-second delay there is no signal and no file, because
        // the empty profile had none.
        clock.advance(999);
        QCOMPARE(savedSpy.count(), 0);
        QVERIFY(!QFileInfo::exists(test.filePath(QStringLiteral("settings.json"))));

        // The last millisecond fires the save exactly 1000 ms after the change. The file then
        // holds the value under its JSON key, which may be spelled differently from the property.
        clock.advance(1);
        QCOMPARE(savedSpy.count(), 1);
        QCOMPARE(parseObject(test.readFile(QStringLiteral("settings.json"))).value(key), stored);

        // The same value again is no change and writes nothing.
        QVERIFY(settings.setProperty(qPrintable(property), value));
        // setProperty still returns true for an unchanged value, but no save is scheduled.
        QVERIFY(!settings.hasPendingAction());
    }

    // settingsSaved means "on disk": listeners must not take a failed write for a saved one.
    void failedSaveIsNotAnnouncedAndTheNextChangeTriesAgain()
    {
        TestEnvironment test;
        ManualClock clock;
        SettingsModel settings(test.environment(), clock);
        settings.load();
        QSignalSpy savedSpy(&settings, &SettingsModel::settingsSaved);
        // A folder where the file should be makes every write fail, whoever runs the test.
        const QString path = test.filePath(QStringLiteral("settings.json"));
        // mkpath creates settings.json as a directory, and path is kept so that directory can be
        // removed later.
        QVERIFY(QDir().mkpath(path));

        settings.setShowTrayIcon(false);
        clock.advance(1000);
        // After the failed timed save nothing stays pending, so the model does not retry by
        // itself.
        QVERIFY(!settings.hasPendingAction());
        QCOMPARE(savedSpy.count(), 0);
        // A direct save() reports the failure by returning false and emits nothing.
        QVERIFY(!settings.save());
        QCOMPARE(savedSpy.count(), 0);

        // Once the folder is gone, the next change schedules a save that writes both choices, so
        // the tray-icon value from the failed write also reaches disk.
        QVERIFY(QDir(path).removeRecursively());
        settings.setShowProgressNotifications(false);
        clock.advance(1000);
        QCOMPARE(savedSpy.count(), 1);
        const QJsonObject preferences = parseObject(test.readFile(QStringLiteral("settings.json")));
        QCOMPARE(preferences.value("showTrayIcon"), QJsonValue(false));
        QCOMPARE(preferences.value("showProgressNotifications"), QJsonValue(false));
    }

    // settings.json holds preferences and states/settings.json holds window geometry. One save
    // writes both files and must keep keys the model does not know.
    void saveWritesBothFilesAndKeepsUnknownKeys()
    {
        TestEnvironment test;
        QVERIFY(test.writeFile(
            QStringLiteral("settings.json"), R"({"futureOption":"keep me","showTrayIcon":true})"));
        QVERIFY(test.writeFile(
            QStringLiteral("states/settings.json"), R"({"appWindowX":5,"monitor":"left"})"));
        ManualClock clock;
        SettingsModel settings(test.environment(), clock);
        settings.load();
        QSignalSpy savedSpy(&settings, &SettingsModel::settingsSaved);

        settings.setTodoReminderSelectedIndex(3);
        settings.setAppWidth(640);
        // save() writes at once, without waiting for the delay the setters started, and emits a
        // single settingsSaved for both files.
        settings.save();

        QCOMPARE(savedSpy.count(), 1);
        const QJsonObject preferences = parseObject(test.readFile(QStringLiteral("settings.json")));
        QCOMPARE(preferences.value("todoReminderSelectedIndex"), QJsonValue(3));
        QCOMPARE(preferences.value("futureOption"), QJsonValue("keep me"));
        // Keys that were never set still appear with their current values, so the file is
        // rewritten whole, not patched.
        QCOMPARE(preferences.value("showTaskbarProgress"), QJsonValue(true));
        QCOMPARE(preferences.value("playSound"), QJsonValue(true));
        // The count fixes the full key set, futureOption plus the model's own keys, so adding or
        // dropping a stored setting changes this number.
        QCOMPARE(preferences.size(), 11);

        const QJsonObject geometry
            = parseObject(test.readFile(QStringLiteral("states/settings.json")));
        QCOMPARE(geometry.value("appWindowWidth"), QJsonValue(640));
        QCOMPARE(geometry.value("appWindowX"), QJsonValue(5));
        QCOMPARE(geometry.value("monitor"), QJsonValue("left"));
    }

    // The test calls getAppPosX(100, 1920). A stored x is used only when it is a number with 0 <=
    // x < 1920; otherwise 100 comes back.
    void storedPositionIsUsedOnlyInsideTheScreen_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<int>("expected");

        QTest::addRow("inside") << QByteArray(R"({"appWindowX":1919})") << 1919;
        QTest::addRow("zero") << QByteArray(R"({"appWindowX":0})") << 0;
        // 1920 equals the limit and is refused, so the upper bound is exclusive.
        QTest::addRow("at the maximum") << QByteArray(R"({"appWindowX":1920})") << 100;
        QTest::addRow("negative") << QByteArray(R"({"appWindowX":-5})") << 100;
        QTest::addRow("absent") << QByteArray("{}") << 100;
        QTest::addRow("not a number") << QByteArray(R"({"appWindowX":"300"})") << 100;
    }

    void storedPositionIsUsedOnlyInsideTheScreen()
    {
        QFETCH(QByteArray, state);
        QFETCH(int, expected);

        TestEnvironment test;
        QVERIFY(test.writeFile(QStringLiteral("states/settings.json"), state));
        ManualClock clock;
        SettingsModel settings(test.environment(), clock);
        settings.load();
        QCOMPARE(settings.getAppPosX(100, 1920), expected);
    }

    // Unlike x, width and height are not range-checked: 5000 and -1 come back as stored, while y =
    // 20 lies inside 1080 and is used.
    void storedSizeIsUsedAsIs()
    {
        TestEnvironment test;
        QVERIFY(test.writeFile(QStringLiteral("states/settings.json"),
            R"({"appWindowWidth":5000,"appWindowHeight":-1,"appWindowY":20})"));
        ManualClock clock;
        SettingsModel settings(test.environment(), clock);
        settings.load();
        QCOMPARE(settings.getAppWidth(400), 5000);
        QCOMPARE(settings.getAppHeight(420), -1);
        QCOMPARE(settings.getAppPosY(7, 1080), 20);
    }

    void geometryChangesAreSavedOnceAfterTheBurst()
    {
        TestEnvironment test;
        ManualClock clock;
        SettingsModel settings(test.environment(), clock);
        settings.load();
        QSignalSpy savedSpy(&settings, &SettingsModel::settingsSaved);

        // The recorder is created just before the burst, so it counts only the messages from these
        // seven calls.
        MessageRecorder recorder;
        for (int x = 1; x <= 7; ++x) {
            settings.setAppPosX(x);
        }
        // Seven quick position changes log the forcing message twice, yet nothing has reached
        // disk.
        QCOMPARE(recorder.count(
                     QtInfoMsg, QStringLiteral("Maximum backup delays occured, forcing backup")),
            2);
        QCOMPARE(savedSpy.count(), 0);
        QVERIFY(!QFileInfo::exists(test.filePath(QStringLiteral("settings.json"))));

        // The five restarts came at one reading: the save is one delay after it.
        clock.advance(999);
        QCOMPARE(savedSpy.count(), 0);
        clock.advance(1);
        QCOMPARE(savedSpy.count(), 1);
        QVERIFY(QFileInfo::exists(test.filePath(QStringLiteral("settings.json"))));
        // No timer is left after the save, so the burst leaves no second save behind.
        QVERIFY(!clock.advanceToNextTimer());
        QCOMPARE(savedSpy.count(), 1);
    }

    // The inner block ends the model's life while a save is still waiting, and its destruction
    // must write that save.
    void pendingSaveIsCarriedOutWhenTheModelGoes()
    {
        TestEnvironment test;
        {
            ManualClock clock;
            SettingsModel settings(test.environment(), clock);
            settings.load();
            settings.setShowTaskBarProgress(false);
            clock.advance(200);
            // 200 ms is short of the one-second delay, so the save is still pending when the block
            // ends.
            QVERIFY(settings.hasPendingAction());
        }
        const QJsonObject preferences = parseObject(test.readFile(QStringLiteral("settings.json")));
        QCOMPARE(preferences.value("showTaskbarProgress"), QJsonValue(false));
    }

    void inMemoryModeWritesNothing()
    {
        // With --in-memory, load() still reads the existing file, but saves must leave the disk
        // alone.
        TestEnvironment test({ QStringLiteral("--in-memory") });
        const QByteArray original = R"({"showTrayIcon":false})";
        QVERIFY(test.writeFile(QStringLiteral("settings.json"), original));
        ManualClock clock;
        SettingsModel settings(test.environment(), clock);
        // The spy is connected before load(), so any signal during loading would also be counted.
        QSignalSpy savedSpy(&settings, &SettingsModel::settingsSaved);
        settings.load();
        QCOMPARE(settings.getShowTrayIcon(), false);

        settings.setShowTrayIcon(true);
        settings.setAppPosX(10);
        settings.save();
        // settingsSaved is still emitted, once for the one save(), though settings.json keeps its
        // original bytes and the states file is never created.
        QCOMPARE(savedSpy.count(), 1);
        QCOMPARE(test.readFile(QStringLiteral("settings.json")), original);
        QVERIFY(!QFileInfo::exists(test.filePath(QStringLiteral("states/settings.json"))));
    }
};

QTEST_GUILESS_MAIN(TestSettingsModel)
#include "tst_SettingsModel.moc"
