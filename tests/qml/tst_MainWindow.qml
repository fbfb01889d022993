import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15

Item {
    id: root
    width: 100
    height: 100


    TestCase {
        name: "MainWindow"
        when: windowShown

        property var window
        property var tabView

        function storeGeometry(x, y, width, height) {
            settings.setAppPosX(x);
            settings.setAppPosY(y);
            settings.setAppWidth(width);
            settings.setAppHeight(height);
        }

        function createWindow() {
            var component = Qt.createComponent("qrc:/main.qml");
            compare(component.status, Component.Ready, component.errorString());
            window = createTemporaryObject(component, root);
            verify(window);
            tryCompare(window, "visible", true);
            window.requestActivate();
            tryCompare(window, "active", true);
            tabView = findChild(window, "mainTabView");
            verify(tabView);
        }

        function dialogsOver(w) {
            var found = [];
            var children = w.contentItem.children;
            for (var i = 0; i < children.length; ++i) {
                if (typeof children[i].dialogDestruction !== "undefined") {
                    found.push(children[i]);
                }
            }
            return found;
        }

        function init() {
            if (taskModel.inProgress) {
                taskModel.cancel();
            }
            // No earlier run to bring back.
            testClock.advance(8000);
            taskModel.hours = 0;
            taskModel.minutes = 25;
            taskModel.seconds = 0;
            // Nothing usable stored: an x or y below 0 is never taken.
            storeGeometry(-1, -1, 400, 420);
        }

        function cleanup() {
            if (taskModel.inProgress) {
                taskModel.cancel();
            }
        }

        function test_geometryAtFirstShow_data() {
            var centreX = Math.floor((Screen.width - 400) / 2);
            var centreY = Math.floor((Screen.height - 420) / 2);
            return [
                { tag: "nothing stored: centred", stored: [-1, -1, 400, 420], expected: [centreX, centreY, 400, 420] },
                { tag: "stored geometry", stored: [100, 50, 450, 480], expected: [100, 50, 450, 480] },
                { tag: "stored position off the screen", stored: [Screen.width, Screen.height - 100, 400, 420],
                  expected: [centreX, centreY, 400, 420] },
                { tag: "stored size far larger than the screen", stored: [100, 50, 1e9, 1e9],
                  expected: [100, 50, 500, 520] },
            ];
        }

        function test_geometryAtFirstShow(data) {
            storeGeometry(data.stored[0], data.stored[1], data.stored[2], data.stored[3]);
            createWindow();
            compare([window.x, window.y, window.width, window.height], data.expected);
            compare([window.minimumWidth, window.minimumHeight, window.maximumWidth, window.maximumHeight],
                    [400, 420, 500, 520]);
            compare(window.title, "Tamarune");
            compare(tabView.currentIndex, 0);
        }

        function test_firstTabLeadsToTheTimerOnlyWhileATaskRuns_data() {
            return [
                { tag: "no task", running: false, page: 0 },
                { tag: "task running", running: true, page: 1 },
            ];
        }

        function test_firstTabLeadsToTheTimerOnlyWhileATaskRuns(data) {
            createWindow();
            // Made by a repeater, so found among the items rather than the window's objects.
            var timerTabButton = findChild(window.contentItem, "timerTabButton");
            var listTabButton = findChild(window.contentItem, "tasksListTabButton");
            var settingsTabButton = findChild(window.contentItem, "settingsTabButton");

            mouseClick(listTabButton);
            compare(tabView.currentIndex, 2);
            compare([timerTabButton.selected, listTabButton.selected, settingsTabButton.selected],
                    [false, true, false]);
            mouseClick(settingsTabButton);
            compare(tabView.currentIndex, 3);
            compare([timerTabButton.selected, listTabButton.selected, settingsTabButton.selected],
                    [false, false, true]);

            if (data.running) {
                verify(taskModel.start());
            }
            mouseClick(timerTabButton);
            compare(tabView.currentIndex, data.page);
            // The one icon stands for both pages.
            compare([timerTabButton.selected, listTabButton.selected, settingsTabButton.selected],
                    [true, false, false]);
        }

        function test_startLeadsToTheTimerAndBack_data() {
            return [
                // A cancelled task can be started again as it was.
                { tag: "cancel", stopFirst: false, button: "cancelButton", descriptionAfter: "Write the report" },
                { tag: "stop, then reset", stopFirst: true, button: "resetButton", descriptionAfter: "" },
            ];
        }

        function test_startLeadsToTheTimerAndBack(data) {
            createWindow();
            var taskInput = findChild(window, "taskInput");
            taskInput.text = "Write the report";

            mouseClick(findChild(window, "startButton"));
            verify(taskModel.inProgress);
            compare(tabView.currentIndex, 1);
            compare(findChild(window, "taskLabel").text, "Write the report");
            // Window lists and docks without a progress bar show the time left in the title.
            compare(window.title, taskModel.timeLeft + " · Tamarune");
            testClock.advance(1000);
            compare(window.title, taskModel.timeLeft + " · Tamarune");

            if (data.stopFirst) {
                mouseClick(findChild(window, "stopButton"));
                verify(!taskModel.inProgress);
                compare(tabView.currentIndex, 1);
            }
            mouseClick(findChild(window, data.button));
            compare(window.title, "Tamarune");
            compare(tabView.currentIndex, 0);
            compare(taskInput.text, data.descriptionAfter);
            verify(taskInput.activeFocus);
        }

        // Paused by its key, the title says so; a run cancelled by mistake comes back to its
        // page by Ctrl+Z, the time away left out.
        function test_pauseAndUndoByKeyboard() {
            taskModel.minutes = 1;
            createWindow();
            var taskInput = findChild(window, "taskInput");
            taskInput.text = "Write the report";
            keyClick(Qt.Key_Return);
            verify(taskModel.inProgress);
            compare(tabView.currentIndex, 1);
            testClock.advance(10000);

            keyClick(Qt.Key_P);
            verify(taskModel.paused);
            compare(window.title, "Paused · 00:50 · Tamarune");
            testClock.advance(30000);
            compare(window.title, "Paused · 00:50 · Tamarune");
            keyClick(Qt.Key_P);
            compare(window.title, "00:50 · Tamarune");

            keyClick(Qt.Key_Tab);
            keyClick(Qt.Key_Tab);
            verify(findChild(window, "cancelButton").activeFocus);
            keyClick(Qt.Key_Space);
            verify(!taskModel.inProgress);
            compare(tabView.currentIndex, 0);
            testClock.advance(3000);

            keyClick(Qt.Key_Z, Qt.ControlModifier);
            verify(taskModel.inProgress);
            compare(tabView.currentIndex, 1);
            compare(window.title, "00:50 · Tamarune");
            compare(taskModel.getPausedMillis(), 33000);
        }

        // A whole run without the mouse: the focus follows the run from page to page.
        function test_wholeRunByKeyboard() {
            createWindow();
            var taskInput = findChild(window, "taskInput");
            tryCompare(taskInput, "activeFocus", true);
            keyClick(Qt.Key_C);
            keyClick(Qt.Key_A);
            keyClick(Qt.Key_L);
            keyClick(Qt.Key_L);
            keyClick(Qt.Key_Tab);
            keyClick(Qt.Key_0);
            keyClick(Qt.Key_Tab);
            keyClick(Qt.Key_1);
            keyClick(Qt.Key_Return);

            verify(taskModel.inProgress);
            // The Timer page is built on its first visit.
            var stop = findChild(window, "stopButton");
            var reset = findChild(window, "resetButton");
            compare([taskModel.hours, taskModel.minutes, taskModel.taskDescription], [0, 1, "call"]);
            compare(tabView.currentIndex, 1);
            compare(window.title, "01:00 · Tamarune");
            verify(stop.activeFocus);
            verify(findChild(stop, "focusRing").visible);

            keyClick(Qt.Key_Escape);
            verify(taskModel.inProgress);
            compare(tabView.currentIndex, 1);

            testClock.advance(10000);
            keyClick(Qt.Key_Return);
            verify(!taskModel.inProgress);
            compare(window.title, "Tamarune");
            verify(reset.activeFocus);
            verify(findChild(reset, "focusRing").visible);

            keyClick(Qt.Key_Space);
            compare(tabView.currentIndex, 0);
            verify(taskInput.activeFocus);
            compare(taskInput.text, "");
        }

        function test_shortcutsSwitchTabs_data() {
            return [
                { tag: "Ctrl+2", key: Qt.Key_2, running: false, page: 2 },
                { tag: "Ctrl+4", key: Qt.Key_4, running: false, page: 4, focus: "exportCsvButton", ring: true },
                { tag: "Ctrl+1", key: Qt.Key_1, running: false, page: 0, focus: "taskInput" },
                { tag: "Ctrl+1 while a task runs", key: Qt.Key_1, running: true, page: 1, focus: "stopButton",
                  ring: true },
            ];
        }

        function test_shortcutsSwitchTabs(data) {
            createWindow();
            if (data.running) {
                verify(taskModel.start());
            }
            // From the description, which takes printable keys for itself.
            tryCompare(findChild(window, "taskInput"), "activeFocus", true);
            keyClick(Qt.Key_3, Qt.ControlModifier);
            compare(tabView.currentIndex, 3);
            keyClick(data.key, Qt.ControlModifier);
            compare(tabView.currentIndex, data.page);
            if (data.focus) {
                var focused = findChild(window, data.focus);
                verify(focused.activeFocus);
                if (data.ring) {
                    verify(findChild(focused, "focusRing").visible);
                }
            }
        }

        // The tab column lies on the window's Tab chain, before the page, and Space opens a tab.
        function test_tabButtonsTakeTheFocus() {
            createWindow();
            var taskInput = findChild(window, "taskInput");
            taskInput.text = "Write";
            tryCompare(taskInput, "activeFocus", true);
            var timerTabButton = findChild(window.contentItem, "timerTabButton");
            var listTabButton = findChild(window.contentItem, "tasksListTabButton");
            var settingsTabButton = findChild(window.contentItem, "settingsTabButton");
            var statisticsTabButton = findChild(window.contentItem, "statisticsTabButton");
            var start = findChild(window, "startButton");
            var steps = [
                { key: Qt.Key_Backtab, focus: statisticsTabButton },
                { key: Qt.Key_Backtab, focus: settingsTabButton },
                { key: Qt.Key_Backtab, focus: listTabButton },
                { key: Qt.Key_Backtab, focus: timerTabButton },
                { key: Qt.Key_Backtab, focus: start },
                { key: Qt.Key_Tab, focus: timerTabButton },
                { key: Qt.Key_Tab, focus: listTabButton },
                { key: Qt.Key_Tab, focus: settingsTabButton },
                { key: Qt.Key_Tab, focus: statisticsTabButton },
                { key: Qt.Key_Tab, focus: taskInput },
                { key: Qt.Key_Backtab, focus: statisticsTabButton },
                { key: Qt.Key_Backtab, focus: settingsTabButton },
                { key: Qt.Key_Backtab, focus: listTabButton },
            ];
            for (var i = 0; i < steps.length; ++i) {
                keyClick(steps[i].key, steps[i].key === Qt.Key_Backtab ? Qt.ShiftModifier : Qt.NoModifier);
                verify(steps[i].focus.activeFocus, "step " + i);
                if (steps[i].focus === taskInput) {
                    compare(taskInput.selectedText, "Write");
                } else {
                    verify(findChild(steps[i].focus, "focusRing").visible, "step " + i);
                }
            }
            keyClick(Qt.Key_Space);
            compare(tabView.currentIndex, 2);
            compare([timerTabButton.selected, listTabButton.selected], [false, true]);
        }

        function isInside(item, ancestor) {
            for (; item !== null; item = item.parent) {
                if (item === ancestor) {
                    return true;
                }
            }
            return false;
        }

        // An open dialog keeps the keyboard: Tab and Shift+Tab go round its buttons and the tab
        // shortcuts wait; once it has closed, the page has the keys again, its focus where it was.
        function test_dialogKeepsTheKeyboard() {
            createWindow();
            var taskInput = findChild(window, "taskInput");
            tryCompare(taskInput, "activeFocus", true);
            tamaruneApp.updateAvailable("https://example.org/download");
            compare(window.openedDialogsCount, 1);
            var dialog = dialogsOver(window)[0];
            var buttons = [findChild(dialog, "downloadButton"), findChild(dialog, "closeButton")];
            var keys = [Qt.Key_Tab, Qt.Key_Tab, Qt.Key_Tab, Qt.Key_Backtab, Qt.Key_Backtab, Qt.Key_Backtab];
            var visited = [];
            for (var i = 0; i < keys.length; ++i) {
                keyClick(keys[i]);
                verify(isInside(window.activeFocusItem, dialog), "focus left the dialog after key " + i);
                visited.push(buttons.indexOf(window.activeFocusItem));
            }
            verify(visited.indexOf(0) !== -1 && visited.indexOf(1) !== -1, JSON.stringify(visited));
            keyClick(Qt.Key_3, Qt.ControlModifier);
            compare(tabView.currentIndex, 0);

            dialog.closePopup();
            tryCompare(window, "openedDialogsCount", 0);
            tryCompare(taskInput, "activeFocus", true);
            keyClick(Qt.Key_3, Qt.ControlModifier);
            compare(tabView.currentIndex, 3);
            keyClick(Qt.Key_1, Qt.ControlModifier);
            tryCompare(taskInput, "activeFocus", true);
        }

        // The install offer never interrupts a running task or another dialog, and comes once.
        // The poll's wake-ups are delivered by hand: what each one finds is what matters.
        function test_installOfferWaitsForAnIdleWindow() {
            createWindow();
            var upgradeTimer = findChild(window, "upgradeTimer");
            compare(upgradeTimer.interval, 5000);
            verify(upgradeTimer.repeat);
            verify(taskModel.start());

            tamaruneApp.updateDownloaded();
            verify(upgradeTimer.running);
            upgradeTimer.triggered();
            compare(window.openedDialogsCount, 0);
            verify(upgradeTimer.running);

            tamaruneApp.updateAvailable("https://example.org/download");
            compare(window.openedDialogsCount, 1);
            var updateWindow = dialogsOver(window)[0];
            compare(updateWindow.updateUrl, "https://example.org/download");
            verify(updateWindow.visible);

            taskModel.stop();
            upgradeTimer.triggered();
            compare(window.openedDialogsCount, 1);
            compare(dialogsOver(window).length, 1);
            verify(upgradeTimer.running);

            updateWindow.closePopup();
            tryCompare(window, "openedDialogsCount", 0);
            upgradeTimer.triggered();
            verify(!upgradeTimer.running);
            compare(window.openedDialogsCount, 1);
            var installDialog = dialogsOver(window)[0];
            verify(installDialog !== updateWindow);
            verify(typeof installDialog.updateUrl === "undefined");

            installDialog.closePopup();
            tryCompare(window, "openedDialogsCount", 0);
            tryVerify(function () { return dialogsOver(window).length === 0; });
        }
    }
}
