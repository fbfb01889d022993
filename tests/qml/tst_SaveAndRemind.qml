import QtQuick 2.9
import QtQuick.Window 2.2
import QtTest 1.2

// The window over models that run on a manual clock (testTools moves it).
Item {
    id: root
    width: 100
    height: 100

    FontLoader { id: robotoRegular; source: "qrc:/assets/Roboto-Regular.ttf" }
    FontLoader { id: robotoMedium; source: "qrc:/assets/Roboto-Medium.ttf" }
    FontLoader { id: robotoBold; source: "qrc:/assets/Roboto-Bold.ttf" }
    QtObject { id: i18; property string n: "" }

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
            testTools.advance(999);
            verify(!notice.visible);
            testTools.advance(1);
            verify(notice.visible);
            var text = findChild(window, "saveFailureText").text;
            verify(text.indexOf(data.file) >= 0, text);
            verify(text.indexOf("Is a directory") >= 0, text);
            compare(testTools.notificationCount(), notified + 1);
            compare(testTools.notificationTitle(notified), "Could not save " + data.file);

            // Failing again keeps the notice and does not notify once more.
            data.change();
            testTools.advance(1000);
            verify(notice.visible);
            compare(testTools.notificationCount(), notified + 1);

            verify(testTools.unblockFile(data.file));
            data.change();
            testTools.advance(1000);
            verify(!notice.visible);
            compare(notice.height, 0);
        }

        // Chosen 20 minutes into a 30-minute reminder: the next reminder comes 15 minutes
        // after the choice is saved, not on the old interval.
        function test_reminderFollowsTheIntervalChosenOnTheSettingsPage() {
            settings.todoReminderSelectedIndex = 2;
            testTools.advance(1000);
            tasksList.addTodoTask("Call the bank");
            createWindow();
            // A cancelled run starts the reminder afresh, at a known reading.
            verify(taskModel.start());
            taskModel.cancel();
            testTools.advance(20 * 60000);

            mouseClick(findChild(window, "settingsTabButton"));
            var combo = findChild(window, "reminderComboBox");
            choose(combo, 1);
            compare(settings.todoReminderSelectedIndex, 1);
            var notified = testTools.notificationCount();
            testTools.advance(1000);

            testTools.advance(15 * 60000 - 1);
            compare(testTools.notificationCount(), notified);
            testTools.advance(1);
            compare(testTools.notificationCount(), notified + 1);
            verify(testTools.notificationTitle(notified).indexOf("TODO tasks are pending") > 0);
        }
    }
}
