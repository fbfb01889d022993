import QtQuick 2.15
import QtTest 1.15
import Tamarune 1.0
import "qrc:/Tabs"

Item {
    id: root
    width: 349
    height: 420

    Component {
        id: setupComponent
        SetupTab { anchors.fill: parent }
    }

    SignalSpy { id: startedSpy; signalName: "taskStarted" }

    TestCase {
        id: testCase
        name: "SetupTab"
        when: windowShown

        property var page
        property var taskInput
        property var hours
        property var minutes

        function inputOf(tumbler) {
            return findChild(tumbler, "tumblerTextInput");
        }

        function stopAnyTask() {
            if (taskModel.inProgress) {
                taskModel.cancel();
            }
        }

        function init() {
            stopAnyTask();
            taskModel.taskDescription = "";
            taskModel.hours = 0;
            taskModel.minutes = 25;
            taskModel.seconds = 0;
            page = createTemporaryObject(setupComponent, root);
            startedSpy.target = page;
            startedSpy.clear();
            taskInput = findChild(page, "taskInput");
            hours = findChild(page, "hoursThumbler");
            minutes = findChild(page, "minutesThumbler");
            verify(taskInput && hours && minutes);
        }

        function cleanup() {
            stopAnyTask();
        }

        function test_fieldsShowTheModelsDuration_data() {
            return [
                { tag: "25 minutes", h: 0, m: 25, hoursText: "00", minutesText: "25" },
                { tag: "an hour", h: 1, m: 0, hoursText: "01", minutesText: "00" },
                { tag: "nothing: a minute at least", h: 0, m: 0, hoursText: "00", minutesText: "01" },
                { tag: "beyond the fields' range", h: 30, m: 75, hoursText: "23", minutesText: "59" },
            ];
        }

        // On creation and whenever the page is shown again.
        function test_fieldsShowTheModelsDuration(data) {
            taskModel.hours = data.h;
            taskModel.minutes = data.m;
            var fresh = createTemporaryObject(setupComponent, root);
            compare(findChild(fresh, "hoursThumbler").value, data.hoursText);
            compare(findChild(fresh, "minutesThumbler").value, data.minutesText);

            hours.value = "";
            minutes.value = "";
            page.activateTab();
            compare(hours.value, data.hoursText);
            compare(minutes.value, data.minutesText);
        }

        function test_start_data() {
            return [
                { tag: "both empty", hoursText: "", minutesText: "", started: false, hoursAfter: "00", minutesAfter: "01" },
                { tag: "both zero", hoursText: "00", minutesText: "0", started: false, hoursAfter: "00", minutesAfter: "01" },
                { tag: "minutes only", hoursText: "", minutesText: "05", started: true, h: 0, m: 5 },
                { tag: "hours only", hoursText: "2", minutesText: "", started: true, h: 2, m: 0 },
                { tag: "both", hoursText: "01", minutesText: "30", started: true, h: 1, m: 30 },
            ];
        }

        function test_start(data) {
            // Left over from an earlier task: a start from this page never has seconds.
            taskModel.seconds = 42;
            taskInput.text = "Write the report";
            hours.value = data.hoursText;
            minutes.value = data.minutesText;
            if (!data.started) {
                ignoreWarning("Time interval is empty");
            }

            mouseClick(findChild(page, "startButton"));

            compare(taskModel.inProgress, data.started);
            compare(taskModel.seconds, 0);
            compare(taskModel.taskDescription, "Write the report");
            if (data.started) {
                compare(startedSpy.count, 1);
                compare(taskModel.hours, data.h);
                compare(taskModel.minutes, data.m);
            } else {
                compare(startedSpy.count, 0);
                compare(minutes.value, data.minutesAfter);
                compare(hours.value, data.hoursAfter);
            }
        }

        // The whole page by keyboard: description, Tab, hours, Tab, minutes, then Start.
        function test_keyboardFlow() {
            tryCompare(taskInput, "activeFocus", true);
            keyClick(Qt.Key_C);
            keyClick(Qt.Key_A);
            keyClick(Qt.Key_L);
            keyClick(Qt.Key_L);
            keyClick(Qt.Key_Tab);
            verify(inputOf(hours).activeFocus);
            inputOf(hours).selectAll();
            keyClick(Qt.Key_1);
            keyClick(Qt.Key_Tab);
            verify(inputOf(minutes).activeFocus);
            compare(hours.value, "01");
            inputOf(minutes).selectAll();
            keyClick(Qt.Key_7);

            keyClick(Qt.Key_Backtab);
            verify(inputOf(hours).activeFocus);
            compare(minutes.value, "07");
            keyClick(Qt.Key_Backtab);
            verify(taskInput.activeFocus);
            compare(taskInput.text, "call");

            mouseClick(findChild(page, "startButton"));
            verify(taskModel.inProgress);
            compare(taskModel.hours, 1);
            compare(taskModel.minutes, 7);
            compare(taskModel.taskDescription, "call");
        }

        function test_fieldsTakeOnlyTheirRange_data() {
            return [
                { tag: "hours 30", field: "hoursThumbler", keys: [Qt.Key_3, Qt.Key_0], expected: "03" },
                { tag: "hours 23", field: "hoursThumbler", keys: [Qt.Key_2, Qt.Key_3], expected: "23" },
                { tag: "minutes 75", field: "minutesThumbler", keys: [Qt.Key_7, Qt.Key_5], expected: "07" },
                { tag: "minutes 59", field: "minutesThumbler", keys: [Qt.Key_5, Qt.Key_9], expected: "59" },
            ];
        }

        function test_fieldsTakeOnlyTheirRange(data) {
            var field = findChild(page, data.field);
            var input = inputOf(field);
            input.forceActiveFocus();
            input.selectAll();
            for (var i = 0; i < data.keys.length; ++i) {
                keyClick(data.keys[i]);
            }
            taskInput.forceActiveFocus();
            compare(field.value, data.expected);
        }

        function test_descriptionIsAtMost140Characters() {
            taskInput.forceActiveFocus();
            for (var i = 0; i < 150; ++i) {
                keyClick(Qt.Key_W);
            }
            compare(taskInput.text.length, 140);
        }

        function test_activateTabFocusesTheDescriptionAtItsEnd() {
            taskInput.text = "Read the paper";
            inputOf(minutes).forceActiveFocus();
            taskInput.cursorPosition = 0;
            page.activateTab();
            verify(taskInput.activeFocus);
            compare(taskInput.cursorPosition, taskInput.text.length);
        }

        function test_descriptionIsClearedWhenTheTaskReset() {
            taskModel.minutes = 1;
            verify(taskModel.start());
            taskModel.stop();
            taskInput.text = "Done with it";
            taskModel.reset();
            compare(taskInput.text, "");
        }

        function test_descriptionIsClearedWhenTheTaskFinishes() {
            taskModel.hours = 0;
            taskModel.minutes = 0;
            taskModel.seconds = 1;
            verify(taskModel.start());
            taskInput.text = "A short one";
            testClock.advance(1000);
            verify(!taskModel.inProgress);
            compare(taskInput.text, "");
        }

        function test_startingATodoEntryFillsTheDescription() {
            tasksList.addTodoTask("Call the plumber");
            tasksList.setCategory(UICategory.Todo);
            compare(tasksList.rowCount(), 1);
            verify(tasksList.startTask(0));
            compare(taskInput.text, "Call the plumber");
        }
    }
}
