import QtQuick 2.15
import QtTest 1.15
import "qrc:/Tabs"

Item {
    id: root
    width: 349
    height: 420

    Component {
        id: timerComponent
        TimerTab { anchors.fill: parent }
    }

    SignalSpy { id: cancelledSpy; target: taskModel; signalName: "taskCancelled" }
    SignalSpy { id: resetSpy; target: taskModel; signalName: "taskReset" }
    SignalSpy { id: setupSpy; signalName: "setupRequested" }

    TestCase {
        name: "TimerTab"
        when: windowShown

        property var page
        property var dial

        function startTask(minutes, seconds) {
            taskModel.hours = 0;
            taskModel.minutes = minutes;
            taskModel.seconds = seconds;
            verify(taskModel.start());
        }

        function init() {
            if (taskModel.inProgress) {
                taskModel.cancel();
            }
            // No earlier run to bring back, no break over.
            testClock.advance(8000);
            taskModel.reset();
            page = createTemporaryObject(timerComponent, root);
            dial = findChild(page, "timerDial");
            verify(dial);
            setupSpy.target = page;
            setupSpy.clear();
            cancelledSpy.clear();
            resetSpy.clear();
        }

        function cleanup() {
            if (taskModel.inProgress) {
                taskModel.cancel();
            }
        }

        function test_dialFollowsTheRunningTask() {
            startTask(25, 0);
            compare(dial.suffixText, "25:00");
            compare(dial.value, 100);
            // The countdown moves within its first second.
            testClock.advance(500);
            compare(dial.suffixText, "24:59");
            compare(dial.value, 1499500 * 100 / 1500000);
            testClock.advance(60000);
            compare(dial.suffixText, "23:59");
            compare(dial.value, taskModel.progress);
        }

        function test_progressTurnsRedWhenAlmostFinished_data() {
            return [
                { tag: "plenty of time", minutes: 1, seconds: 0, red: false },
                { tag: "seconds left", minutes: 0, seconds: 4, red: true },
            ];
        }

        function test_progressTurnsRedWhenAlmostFinished(data) {
            compare(dial.progressColor, uiColors.blueColor);
            startTask(data.minutes, data.seconds);
            compare(dial.progressColor, data.red ? uiColors.redColor : uiColors.blueColor);
            // Red only while the run lasts: a stopped run is not running out.
            taskModel.stop();
            compare(dial.progressColor, uiColors.blueColor);
        }

        function test_buttonsFollowTheTaskState() {
            var stop = findChild(page, "stopButton");
            var cancel = findChild(page, "cancelButton");
            var reset = findChild(page, "resetButton");
            var states = [
                { inProgress: false, action: function () { startTask(1, 0); } },
                { inProgress: true, action: function () { mouseClick(stop); } },
                { inProgress: false, action: null },
            ];
            for (var i = 0; i < states.length; ++i) {
                var running = states[i].inProgress;
                compare(taskModel.inProgress, running, "step " + i);
                compare(stop.visible && stop.enabled, running, "Stop, step " + i);
                compare(cancel.visible && cancel.enabled, running, "Cancel, step " + i);
                compare(reset.visible && reset.enabled, !running, "Reset, step " + i);
                if (states[i].action) {
                    states[i].action();
                }
            }
            // Stopping keeps the page: the user still sees the result.
            compare(setupSpy.count, 0);
        }

        function test_cancelGoesBackToSetup() {
            startTask(1, 0);
            mouseClick(findChild(page, "cancelButton"));
            compare(cancelledSpy.count, 1);
            verify(!taskModel.inProgress);
            compare(setupSpy.count, 1);
        }

        function test_resetGoesBackToSetup() {
            startTask(1, 0);
            taskModel.stop();
            mouseClick(findChild(page, "resetButton"));
            compare(resetSpy.count, 1);
            compare(setupSpy.count, 1);
        }

        function test_buttonsActOnTheirKeys_data() {
            return [
                { tag: "Space on Stop", button: "stopButton", key: Qt.Key_Space, stopped: true },
                { tag: "Return on Stop", button: "stopButton", key: Qt.Key_Return, stopped: true },
                { tag: "Enter on Stop", button: "stopButton", key: Qt.Key_Enter, modifiers: Qt.KeypadModifier, stopped: true },
                { tag: "Space on Pause", button: "pauseButton", key: Qt.Key_Space, paused: true },
                { tag: "Return on Pause", button: "pauseButton", key: Qt.Key_Return, paused: true },
                { tag: "Space on Cancel", button: "cancelButton", key: Qt.Key_Space, cancelled: true },
                { tag: "Return on Cancel", button: "cancelButton", key: Qt.Key_Return, cancelled: true },
                { tag: "Space on Reset", button: "resetButton", key: Qt.Key_Space, reset: true },
                { tag: "Return on Reset", button: "resetButton", key: Qt.Key_Return, reset: true },
                // Nothing destructive: Escape neither stops, cancels nor resets.
                { tag: "Escape on Stop", button: "stopButton", key: Qt.Key_Escape },
                { tag: "Escape on Cancel", button: "cancelButton", key: Qt.Key_Escape },
                { tag: "Escape on Reset", button: "resetButton", key: Qt.Key_Escape },
            ];
        }

        // The page is reached as after a start from the keyboard; Tab leads on from Stop to Pause
        // and Cancel.
        function test_buttonsActOnTheirKeys(data) {
            var onReset = data.button === "resetButton";
            startTask(1, 0);
            if (onReset) {
                taskModel.stop();
            }
            page.activateTab(Qt.TabFocusReason);
            var tabs = ["stopButton", "pauseButton", "cancelButton"].indexOf(data.button);
            for (var i = 0; i < tabs; ++i) {
                keyClick(Qt.Key_Tab);
            }
            var button = findChild(page, data.button);
            verify(button.activeFocus);
            verify(findChild(button, "focusRing").visible);

            keyClick(data.key, data.modifiers === undefined ? Qt.NoModifier : data.modifiers);

            compare(taskModel.inProgress, !onReset && !data.stopped && !data.cancelled);
            compare(taskModel.paused, data.paused === true);
            compare(cancelledSpy.count, data.cancelled ? 1 : 0);
            compare(resetSpy.count, data.reset ? 1 : 0);
            compare(setupSpy.count, data.cancelled || data.reset ? 1 : 0);
            if (data.stopped) {
                // Reset takes the focus over, and the ring with it, so the next key goes on.
                var reset = findChild(page, "resetButton");
                verify(reset.activeFocus);
                verify(findChild(reset, "focusRing").visible);
            }
        }

        function test_focusOnTheButtons_data() {
            return [
                { tag: "shown by a click", reason: Qt.OtherFocusReason, ring: false },
                { tag: "shown from the keyboard", reason: Qt.TabFocusReason, ring: true },
                { tag: "shown by a shortcut", reason: Qt.ShortcutFocusReason, ring: true },
            ];
        }

        // The first button takes the focus, with a ring only for the keyboard, and the focus moves
        // to Reset when the run ends by itself.
        function test_focusOnTheButtons(data) {
            var stop = findChild(page, "stopButton");
            var reset = findChild(page, "resetButton");
            startTask(0, 2);
            page.activateTab(data.reason);
            verify(stop.activeFocus);
            compare(findChild(stop, "focusRing").visible, data.ring);
            testClock.advance(2000);
            verify(!taskModel.inProgress);
            verify(reset.activeFocus);
            compare(findChild(reset, "focusRing").visible, data.ring);
        }

        function test_labelShowsTheRunsDescription() {
            var label = findChild(page, "taskLabel");
            taskModel.taskDescription = "Write the report";
            compare(label.text, "");
            startTask(1, 0);
            compare(label.text, "Write the report");
            // The result stays in view once the run has ended and the model has let go of it.
            taskModel.stop();
            compare(taskModel.taskDescription, "");
            compare(label.text, "Write the report");
            // Shown, not edited.
            verify(label.readOnly);
            verify(!label.enabled);
            compare(label.color, uiColors.inputInactiveForeground);
        }

        // P pauses and resumes wherever the focus is on the page; while paused the dial, the time
        // and the button say so and nothing moves.
        function test_pauseHoldsTheDial() {
            var pause = findChild(page, "pauseButton");
            var label = findChild(page, "runStateLabel");
            startTask(25, 0);
            testClock.advance(60000);
            compare(dial.suffixText, "24:00");
            compare(label.text, "");
            compare(pause.text, "Pause");
            page.activateTab(Qt.TabFocusReason);

            keyClick(Qt.Key_P);
            verify(taskModel.paused);
            compare(label.text, "Paused");
            compare(pause.text, "Resume");
            var value = dial.value;
            testClock.advance(600000);
            compare(dial.suffixText, "24:00");
            compare(dial.value, value);

            // The focus on another button: the key still reaches the page.
            findChild(page, "cancelButton").forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_P);
            verify(!taskModel.paused);
            verify(taskModel.inProgress);
            compare(label.text, "");
            testClock.advance(1000);
            compare(dial.suffixText, "23:59");
        }

        // After a run the page offers a break beside Reset: a run of its own colour and name,
        // without Stop, that Cancel ends.
        function test_breakAfterARun() {
            var breakButton = findChild(page, "breakButton");
            var label = findChild(page, "runStateLabel");
            var finishedSpy = createTemporaryQmlObject(
                "import QtTest 1.15; SignalSpy { signalName: \"taskFinished\" }", page);
            finishedSpy.target = taskModel;
            startTask(0, 2);
            verify(!breakButton.visible);
            testClock.advance(2000);
            compare(finishedSpy.count, 1);
            verify(breakButton.visible && breakButton.enabled);
            settings.breakMinutes = 10;

            mouseClick(breakButton);
            verify(taskModel.isBreak);
            verify(taskModel.inProgress);
            compare(dial.suffixText, "10:00");
            compare(label.text, "Break");
            compare(dial.progressColor, page.breakColor);
            verify(!findChild(page, "stopButton").visible);
            verify(findChild(page, "pauseButton").activeFocus);

            mouseClick(findChild(page, "cancelButton"));
            verify(!taskModel.inProgress);
            verify(!taskModel.isBreak);
            compare(setupSpy.count, 1);
            compare(finishedSpy.count, 1);
            compare(cancelledSpy.count, 0);
            settings.breakMinutes = 5;
        }

        // A stopped run can come back for eight seconds, by the bar's link or Ctrl+Z.
        function test_undoBarBringsTheRunBack_data() {
            return [
                { tag: "link", byKey: false },
                { tag: "Ctrl+Z", byKey: true },
            ];
        }

        function test_undoBarBringsTheRunBack(data) {
            var bar = findChild(page, "undoBar");
            verify(!bar.visible);
            taskModel.taskDescription = "Write the report";
            startTask(25, 0);
            testClock.advance(60000);
            mouseClick(findChild(page, "stopButton"));
            verify(bar.visible);
            compare(findChild(bar, "undoText").text, "Stopped \"Write the report\"");
            testClock.advance(7999);
            verify(bar.visible);
            if (data.byKey) {
                keyClick(Qt.Key_Z, Qt.ControlModifier);
            } else {
                mouseClick(findChild(bar, "undoLink"));
            }
            verify(taskModel.inProgress);
            verify(!bar.visible);
            compare(dial.suffixText, "24:00");
            compare(findChild(page, "taskLabel").text, "Write the report");
            verify(findChild(page, "stopButton").activeFocus);

            taskModel.stop();
            testClock.advance(8000);
            verify(!bar.visible);
            verify(!taskModel.canUndo);
        }
    }
}
