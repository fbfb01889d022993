import QtQuick 2.15
import QtTest 1.15
import "qrc:/Tabs"

Item {
    id: root
    width: 449
    height: 500


    Component {
        id: settingsTabComponent
        SettingsTab {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "SettingsTab"
        when: windowShown

        property var stored: ({})

        function initTestCase() {
            stored = {
                showTaskBarProgress: settings.showTaskBarProgress,
                showProgressNotifications: settings.showProgressNotifications,
                showTrayIcon: settings.showTrayIcon,
                checkForUpdates: settings.checkForUpdates,
                playSound: settings.playSound,
                todoReminderSelectedIndex: settings.todoReminderSelectedIndex,
                pauseWhileAsleep: settings.pauseWhileAsleep,
                breakMinutes: settings.breakMinutes,
            };
        }

        function cleanup() {
            for (var key in stored) {
                settings[key] = stored[key];
            }
            root.width = 449;
        }

        function openTab() {
            var tab = createTemporaryObject(settingsTabComponent, root);
            verify(tab !== null);
            // Rows and flows lay themselves out before the next frame; nobody clicks sooner.
            waitForRendering(tab);
            return tab;
        }

        function choose(combo, row) {
            mouseClick(combo);
            var popup = combo.popup;
            verify(popup, "the combo opened its list");
            tryCompare(findChild(popup, "dropDown"), "height", popup.dropDownHeight);
            mouseClick(findChild(popup, "dropDownItems").itemAtIndex(row));
            tryVerify(function () { return !combo.isOpened; });
        }

        function test_checkboxes_data() {
            var rows = [
                { tag: "tray icon", checkbox: "showTrayIconCheckbox", property: "showTrayIcon" },
                { tag: "taskbar", checkbox: "showTaskBarProgressCheckbox", property: "showTaskBarProgress" },
                { tag: "notifications", checkbox: "showProgressNotificationsCheckbox", property: "showProgressNotifications" },
                { tag: "sound", checkbox: "playSoundCheckbox", property: "playSound" },
                { tag: "sleep", checkbox: "pauseWhileAsleepCheckbox", property: "pauseWhileAsleep" },
            ];
            if (tamaruneApp.updatesBuiltIn) {
                rows.push({ tag: "updates", checkbox: "checkForUpdatesCheckbox", property: "checkForUpdates" });
            }
            return rows;
        }

        function test_checkboxes(data) {
            // A stored "off" must survive the page loading its controls.
            settings[data.property] = false;
            var tab = openTab();
            var checkbox = findChild(tab, data.checkbox);
            compare(checkbox.checked, false);
            compare(settings[data.property], false);

            mouseClick(checkbox);
            compare(settings[data.property], true);
            mouseClick(checkbox);
            compare(checkbox.checked, false);
            compare(settings[data.property], false);

            // A change made elsewhere shows, even after the user's clicks.
            settings[data.property] = true;
            compare(checkbox.checked, true);
        }

        function test_updatesCheckboxIsNamed() {
            var checkbox = findChild(openTab(), "checkForUpdatesCheckbox");
            // A build without the network has nothing to check with.
            compare(checkbox.visible, tamaruneApp.updatesBuiltIn);
            compare(checkbox.Accessible.name, "Check for updates");
        }

        // Screen readers name each check box by its caption.
        function test_checkboxesHaveAccessibleNames() {
            var tab = openTab();
            var checkbox = findChild(tab, "playSoundCheckbox");
            compare(checkbox.Accessible.name, "Play a sound when time is up");
        }

        function test_storedReminderIsShown_data() {
            return [
                { tag: "never", index: 0, caption: "Never" },
                { tag: "half an hour", index: 2, caption: "Each 30 minutes" },
                { tag: "an hour", index: 3, caption: "Each hour" },
            ];
        }

        function test_storedReminderIsShown(data) {
            settings.todoReminderSelectedIndex = data.index;
            var tab = openTab();
            var combo = findChild(tab, "reminderComboBox");
            compare(findChild(combo, "selectedText").text, data.caption);
        }

        function test_choosingAReminderStoresItsRow() {
            settings.todoReminderSelectedIndex = 2;
            var tab = openTab();
            var combo = findChild(tab, "reminderComboBox");
            choose(combo, 1);
            compare(settings.todoReminderSelectedIndex, 1);
            compare(findChild(combo, "selectedText").text, "Each 15 minutes");

            // A change made elsewhere shows, even after the user's choice.
            settings.todoReminderSelectedIndex = 3;
            compare(findChild(combo, "selectedText").text, "Each hour");
        }

        function test_choosingABreakLength() {
            settings.breakMinutes = 10;
            var tab = openTab();
            var combo = findChild(tab, "breakComboBox");
            compare(findChild(combo, "selectedText").text, "10 minutes");
            choose(combo, 2);
            compare(settings.breakMinutes, 15);
            choose(combo, 0);
            compare(settings.breakMinutes, 5);
            compare(findChild(combo, "selectedText").text, "5 minutes");
        }

        function test_sleepCheckboxIsNamedForAssistiveTechnology() {
            var checkbox = findChild(openTab(), "pauseWhileAsleepCheckbox");
            compare(checkbox.Accessible.name, "Pause a run while the computer sleeps");
        }

        function test_cellsStandOnePerRow_data() {
            // The page's width ranges over the window's allowed widths less the tab bar.
            return [
                { tag: "narrowest", width: 349 },
                { tag: "widest", width: 449 },
            ];
        }

        function test_cellsStandOnePerRow(data) {
            root.width = data.width;
            var tab = openTab();
            var cells = findChild(tab, "reminderCell").parent.children;
            var tops = [];
            var expected = [];
            for (var i = 0; i < cells.length; ++i) {
                if (cells[i].visible && cells[i].width > 0) {
                    compare(cells[i].x, 0, "cell " + i);
                    expected.push(tops.length * 50);
                    tops.push(cells[i].y);
                }
            }
            verify(tops.length >= 6);
            compare(tops, expected);
        }
    }
}
