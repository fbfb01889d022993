import QtQuick 2.9
import QtTest 1.2
import "qrc:/Tabs"

Item {
    id: root
    width: 349
    height: 420

    FontLoader { id: robotoRegular; source: "qrc:/assets/Roboto-Regular.ttf" }
    FontLoader { id: robotoMedium; source: "qrc:/assets/Roboto-Medium.ttf" }
    FontLoader { id: robotoBold; source: "qrc:/assets/Roboto-Bold.ttf" }
    QtObject { id: i18; property string n: "" }

    // The main window's page stack as the page sees it: only where it sends the user matters.
    QtObject {
        id: mainTabView
        property var requested: []
        function activateTab(index) { requested.push(index); requestedChanged(); }
    }

    Component {
        id: timerComponent
        TimerTab { anchors.fill: parent }
    }

    SignalSpy { id: cancelledSpy; target: taskModel; signalName: "taskCancelled" }
    SignalSpy { id: resetSpy; target: taskModel; signalName: "taskReset" }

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
            mainTabView.requested = [];
            page = createTemporaryObject(timerComponent, root);
            dial = findChild(page, "timerDial");
            verify(dial);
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
            tryVerify(function () { return dial.suffixText !== "25:00"; }, 3000);
            compare(dial.suffixText, taskModel.timeLeft);
            verify(dial.value < 100);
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
            compare(mainTabView.requested, []);
        }

        function test_cancelGoesBackToSetup() {
            startTask(1, 0);
            mouseClick(findChild(page, "cancelButton"));
            compare(cancelledSpy.count, 1);
            verify(!taskModel.inProgress);
            compare(mainTabView.requested, [0]);
        }

        function test_resetGoesBackToSetup() {
            startTask(1, 0);
            taskModel.stop();
            mouseClick(findChild(page, "resetButton"));
            compare(resetSpy.count, 1);
            compare(mainTabView.requested, [0]);
        }

        function test_labelShowsTheDescriptionWhenActivated() {
            var label = findChild(page, "taskLabel");
            taskModel.taskDescription = "Write the report";
            compare(label.text, "");
            page.activateTab();
            compare(label.text, "Write the report");
            // Shown, not edited.
            verify(label.readOnly);
            verify(!label.enabled);
            compare(label.color, uiColors.inputInactiveForeground);
        }
    }
}
