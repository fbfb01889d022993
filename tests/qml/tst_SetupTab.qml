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
                // Started by the mouse: the Timer page shows no focus ring.
                compare(startedSpy.signalArguments[0][0], Qt.OtherFocusReason);
                compare(taskModel.hours, data.h);
                compare(taskModel.minutes, data.m);
            } else {
                compare(startedSpy.count, 0);
                compare(minutes.value, data.minutesAfter);
                compare(hours.value, data.hoursAfter);
            }
        }

        // The whole page by keyboard: each field reached by Tab has its text selected, so a typed
        // digit replaces it; Tab after the minutes leads to Start, and Shift+Tab back.
        function test_keyboardFlow() {
            var start = findChild(page, "startButton");
            tryCompare(taskInput, "activeFocus", true);
            keyClick(Qt.Key_C);
            keyClick(Qt.Key_A);
            keyClick(Qt.Key_L);
            keyClick(Qt.Key_L);
            var steps = [
                { key: Qt.Key_Tab, focus: inputOf(hours), selected: "00", type: Qt.Key_1 },
                { key: Qt.Key_Tab, focus: inputOf(minutes), selected: "25", type: Qt.Key_7 },
                { key: Qt.Key_Tab, focus: start },
                { key: Qt.Key_Backtab, focus: inputOf(minutes), selected: "07" },
                { key: Qt.Key_Backtab, focus: inputOf(hours), selected: "01" },
                { key: Qt.Key_Backtab, focus: taskInput, selected: "call" },
                { key: Qt.Key_Tab, focus: inputOf(hours), selected: "01" },
                { key: Qt.Key_Tab, focus: inputOf(minutes), selected: "07" },
                { key: Qt.Key_Tab, focus: start },
            ];
            for (var i = 0; i < steps.length; ++i) {
                var step = steps[i];
                keyClick(step.key, step.key === Qt.Key_Backtab ? Qt.ShiftModifier : Qt.NoModifier);
                verify(step.focus.activeFocus, "step " + i);
                if (step.selected !== undefined) {
                    compare(step.focus.selectedText, step.selected, "step " + i);
                }
                if (step.type !== undefined) {
                    keyClick(step.type);
                }
            }
            verify(findChild(start, "focusRing").visible);

            keyClick(Qt.Key_Space);
            verify(taskModel.inProgress);
            compare(taskModel.hours, 1);
            compare(taskModel.minutes, 7);
            compare(taskModel.taskDescription, "call");
            compare(startedSpy.signalArguments[0][0], Qt.TabFocusReason);
        }

        function test_returnStarts_data() {
            return [
                { tag: "Return in the description", field: "taskInput", key: Qt.Key_Return },
                { tag: "Enter in the description", field: "taskInput", key: Qt.Key_Enter, modifiers: Qt.KeypadModifier },
                { tag: "Return in the hours", field: "hoursThumbler", key: Qt.Key_Return },
                { tag: "Enter in the minutes", field: "minutesThumbler", key: Qt.Key_Enter, modifiers: Qt.KeypadModifier },
                { tag: "Return on Start", field: "startButton", key: Qt.Key_Return },
                { tag: "a digit just typed", field: "minutesThumbler", minutesText: "7", key: Qt.Key_Return, m: 7 },
                // As with Start: a task needs no description.
                { tag: "empty description", field: "taskInput", description: "", key: Qt.Key_Return },
                // As with Start: nothing runs, and the fields show the least the model would take.
                { tag: "zero time", field: "minutesThumbler", hoursText: "00", minutesText: "00", key: Qt.Key_Return,
                  started: false },
            ];
        }

        function test_returnStarts(data) {
            var description = data.description === undefined ? "Write the report" : data.description;
            var started = data.started === undefined ? true : data.started;
            taskInput.text = description;
            hours.value = data.hoursText === undefined ? "00" : data.hoursText;
            minutes.value = data.minutesText === undefined ? "25" : data.minutesText;
            var field = findChild(page, data.field);
            if (typeof field.activate === "function") {
                field.activate(Qt.TabFocusReason);
            } else {
                field.forceActiveFocus(Qt.TabFocusReason);
            }
            if (!started) {
                ignoreWarning("Time interval is empty");
            }

            keyClick(data.key, data.modifiers === undefined ? Qt.NoModifier : data.modifiers);

            compare(taskModel.inProgress, started);
            compare(startedSpy.count, started ? 1 : 0);
            compare(taskModel.taskDescription, description);
            if (started) {
                compare(taskModel.hours, 0);
                compare(taskModel.minutes, data.m === undefined ? 25 : data.m);
                // Started from the keyboard: the Timer page's first button shows its focus ring.
                compare(startedSpy.signalArguments[0][0], Qt.TabFocusReason);
            } else {
                compare([hours.value, minutes.value], ["00", "01"]);
            }
        }

        // Together the fields never step to 0 h 0 min, and the hours never beyond 23.
        function test_upAndDownKeepADuration_data() {
            return [
                { tag: "hours up at 23", hoursText: "23", minutesText: "25", field: "hoursThumbler", key: Qt.Key_Up,
                  expected: ["23", "25"] },
                { tag: "hours down beside minutes", hoursText: "02", minutesText: "25", field: "hoursThumbler",
                  key: Qt.Key_Down, expected: ["00", "25"] },
                { tag: "hours down beside no minutes", hoursText: "02", minutesText: "00", field: "hoursThumbler",
                  key: Qt.Key_Down, expected: ["01", "00"] },
                { tag: "minutes down beside no hours", hoursText: "00", minutesText: "02", field: "minutesThumbler",
                  key: Qt.Key_Down, expected: ["00", "01"] },
            ];
        }

        function test_upAndDownKeepADuration(data) {
            hours.value = data.hoursText;
            minutes.value = data.minutesText;
            findChild(page, data.field).activate();
            for (var i = 0; i < 3; ++i) {
                keyClick(data.key);
            }
            compare([hours.value, minutes.value], data.expected);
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

        // Cancel brings the window back here; the bar offers the run back, Ctrl+Z in the
        // description takes it before the field's own undo, and the run goes on on its page.
        function test_cancelledRunComesBackFromHere() {
            var bar = findChild(page, "undoBar");
            taskInput.text = "Write the report";
            page.startTask(Qt.OtherFocusReason);
            startedSpy.clear();
            testClock.advance(5000);
            taskModel.cancel();
            page.activateTab();
            verify(taskInput.activeFocus);
            verify(bar.visible);
            compare(findChild(bar, "undoText").text, "Cancelled \"Write the report\"");

            keyClick(Qt.Key_Z, Qt.ControlModifier);
            verify(taskModel.inProgress);
            verify(!bar.visible);
            compare(startedSpy.count, 1);
            compare(taskInput.text, "Write the report");

            // With nothing to bring back, the field's own undo is left alone.
            taskModel.stop();
            testClock.advance(8000);
            taskInput.text = "";
            taskInput.forceActiveFocus();
            keyClick(Qt.Key_A);
            keyClick(Qt.Key_Z, Qt.ControlModifier);
            compare(taskInput.text, "");
            verify(!taskModel.inProgress);
        }
    }
}
