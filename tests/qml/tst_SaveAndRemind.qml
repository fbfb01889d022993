import QtQuick 2.15
import QtTest 1.15

// The whole window: what a failed save shows, and the reminder after a new interval is chosen.
Item {
    id: root
    width: 100
    height: 100

    TestCase {
        name: "SaveAndRemind"
        when: windowShown

        property var window

        function createWindow() {
            var component = Qt.createComponent("qrc:/main.qml");
            compare(component.status, Component.Ready, component.errorString());
            window = createTemporaryObject(component, root);
            verify(window);
            tryCompare(window, "visible", true);
            window.requestActivate();
            tryCompare(window, "active", true);
        }

        function choose(combo, row) {
            mouseClick(combo);
            var popup = combo.popup;
            verify(popup, "the combo opened its list");
            tryCompare(findChild(popup, "dropDown"), "height", popup.dropDownHeight);
            mouseClick(findChild(popup, "dropDownItems").itemAtIndex(row));
            tryVerify(function () { return !combo.isOpened; });
        }

        function test_failedSaveIsShownUntilASaveSucceeds_data() {
            return [
                { tag: "task list", file: "tasks.json",
                  change: function () { tasksList.addTodoTask("Water the plants"); } },
                { tag: "settings", file: "settings.json",
                  change: function () { settings.showTrayIcon = !settings.showTrayIcon; } },
            ];
        }

        function test_failedSaveIsShownUntilASaveSucceeds(data) {
            createWindow();
            var notice = findChild(window, "saveFailureNotice");
            verify(!notice.visible);
            var notified = testTools.notificationCount();

            // A folder where the file belongs fails the save for any user, root included.
            verify(testTools.blockFile(data.file));
            data.change();
            testClock.advance(999);
            verify(!notice.visible);
            testClock.advance(1);
            verify(notice.visible);
            var text = findChild(window, "saveFailureText").text;
            verify(text.indexOf(data.file) >= 0, text);
            verify(text.indexOf("Is a directory") >= 0, text);
            compare(testTools.notificationCount(), notified + 1);
            compare(testTools.notificationTitle(notified), "Could not save " + data.file);

            // Failing again keeps the notice and does not notify once more.
            data.change();
            testClock.advance(1000);
            verify(notice.visible);
            compare(testTools.notificationCount(), notified + 1);

            verify(testTools.unblockFile(data.file));
            data.change();
            testClock.advance(1000);
            verify(!notice.visible);
            compare(notice.height, 0);
        }

        // Chosen 20 minutes into a 30-minute reminder: the next reminder comes 15 minutes
        // after the choice is saved, not on the old interval.
        function test_reminderFollowsTheIntervalChosenOnTheSettingsPage() {
            settings.todoReminderSelectedIndex = 2;
            testClock.advance(1000);
            tasksList.addTodoTask("Call the bank");
            createWindow();
            // A cancelled run starts the reminder afresh, at a known reading.
            verify(taskModel.start());
            taskModel.cancel();
            testClock.advance(20 * 60000);

            mouseClick(findChild(window.contentItem, "settingsTabButton"));
            var combo = findChild(window.contentItem, "reminderComboBox");
            choose(combo, 1);
            compare(settings.todoReminderSelectedIndex, 1);
            var notified = testTools.notificationCount();
            testClock.advance(1000);

            testClock.advance(15 * 60000 - 1);
            compare(testTools.notificationCount(), notified);
            testClock.advance(1);
            compare(testTools.notificationCount(), notified + 1);
            verify(testTools.notificationTitle(notified).indexOf("TODO tasks are pending") > 0);
        }
    }
}
