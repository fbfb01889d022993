import QtQuick 2.15
import QtQuick.Layouts 1.15
import Tamarune 1.0
import "../Controls"

Item {
    id: setupTab

    // The timer runs: the window shows its page. The focus reason says whether the keyboard
    // started it, so the Timer page's focus ring shows only for keyboard users.
    signal taskStarted(int focusReason)

    // Every tumbler's input asks for focus too; the description is what the user types first.
    Component.onCompleted: taskInput.forceActiveFocus()

    function activateTab() {
        taskInput.forceActiveFocus();
        taskInput.cursorPosition = taskInput.text.length;
        loadDuration();
    }

    // Minutes first: the hours field's minimum depends on whether minutes were given.
    function validateDuration() {
        minutesThumbler.validate();
        hoursThumbler.validate();
    }

    function loadDuration() {
        hoursThumbler.value = taskModel.hours;
        minutesThumbler.value = taskModel.minutes;
        validateDuration();
    }

    // The Start button and Return in any field; the keyboard's start hands the focus on as such.
    function startTask(focusReason) {
        taskModel.hours = parseInt(hoursThumbler.value, 10) || 0;
        taskModel.minutes = parseInt(minutesThumbler.value, 10) || 0;
        taskModel.seconds = 0;
        taskModel.taskDescription = taskInput.text;
        if (taskModel.start()) {
            taskStarted(focusReason === undefined ? Qt.OtherFocusReason : focusReason);
        } else {
            // The model refused an empty duration; show the smallest one it would take.
            validateDuration();
        }
    }

    Connections {
        target: taskModel

        function onTaskReset() {
            taskInput.clear();
        }

        function onTaskFinished() {
            taskInput.clear();
        }

        // A TODO entry started from the task list brings its description along.
        function onTodoTaskSet() {
            taskInput.text = taskModel.taskDescription;
        }

        // A run brought back by Undo, or a break asked for from a message, runs on the Timer
        // page.
        function onTaskRestored() {
            if (setupTab.visible) {
                setupTab.taskStarted(Qt.OtherFocusReason);
            }
        }

        function onBreakStarted() {
            if (setupTab.visible) {
                setupTab.taskStarted(Qt.OtherFocusReason);
            }
        }
    }

    Item {
        id: taskInputWrapper

        anchors.left: parent.left
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.leftMargin: 30
        anchors.topMargin: 20
        anchors.rightMargin: 30
        height: 40

        StyledInput {
            id: taskInput
            objectName: "taskInput"

            anchors.fill: parent
            anchors.leftMargin: 5
            anchors.rightMargin: 5
            focus: true
            maximumLength: 140
            // In the window's tab chain, so Tab from the tab column and Shift+Tab out of it work.
            activeFocusOnTab: true

            Keys.onTabPressed: hoursThumbler.activate(Qt.TabFocusReason)
            // A held key repeats: only its first press starts, the rest must not stop the run.
            function startOnKey(event) {
                if (!event.isAutoRepeat) {
                    setupTab.startTask(Qt.TabFocusReason);
                }
            }

            Keys.onReturnPressed: startOnKey(event)
            Keys.onEnterPressed: startOnKey(event)
            // The field would take Ctrl+Z for its own undo; while a run can come back, that
            // comes first.
            Keys.onPressed: {
                if (event.matches(StandardKey.Undo) && taskModel.canUndo) {
                    event.accepted = true;
                    taskModel.undo();
                }
            }

            StyledText {
                anchors.fill: parent
                text: qsTr("I will do...")
                isActive: false
                font.pixelSize: 14
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                visible: taskInput.text === ""
            }
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: uiColors.panelDarkColor
        }
    }

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: taskInputWrapper.bottom
        anchors.bottom: buttonHost.top
        anchors.bottomMargin: 40

        Item {
            id: durationRow

            anchors.centerIn: parent
            height: 90
            width: hoursThumbler.width + separator.anchors.leftMargin + separator.width
                   + minutesThumbler.anchors.leftMargin + minutesThumbler.width

            Component.onCompleted: setupTab.loadDuration()

            StyledTumbler {
                id: hoursThumbler
                objectName: "hoursThumbler"

                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                maxValue: 23
                minValue: minutesThumbler.empty ? 1 : 0
                // Not an IntValidator: it lets "30" stand as an unfinished entry of 0..23.
                validator: RegExpValidator { regExp: /[01]?\d|2[0-3]/ }

                onTabPressed: minutesThumbler.activate(Qt.TabFocusReason)
                onBackTabPressed: {
                    taskInput.forceActiveFocus(Qt.BacktabFocusReason);
                    taskInput.selectAll();
                }
                onReturnPressed: setupTab.startTask(Qt.TabFocusReason)
            }

            StyledText {
                anchors.top: hoursThumbler.bottom
                anchors.topMargin: 10
                anchors.horizontalCenter: hoursThumbler.horizontalCenter
                text: qsTr("Hours")
            }

            StyledText {
                id: separator

                anchors.left: hoursThumbler.right
                anchors.leftMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                text: ":"
                font.pixelSize: 36
                font.family: Theme.fontBold
            }

            StyledTumbler {
                id: minutesThumbler
                objectName: "minutesThumbler"

                anchors.left: separator.right
                anchors.leftMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                maxValue: 59
                minValue: hoursThumbler.empty ? 1 : 0
                validator: RegExpValidator { regExp: /[0-5]?\d/ }

                onTabPressed: startButton.forceActiveFocus(Qt.TabFocusReason)
                onBackTabPressed: hoursThumbler.activate(Qt.BacktabFocusReason)
                onReturnPressed: setupTab.startTask(Qt.TabFocusReason)
            }

            StyledText {
                anchors.top: minutesThumbler.bottom
                anchors.topMargin: 10
                anchors.horizontalCenter: minutesThumbler.horizontalCenter
                text: qsTr("Minutes")
            }
        }
    }

    Item {
        id: buttonHost

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        height: startButton.height

        StyledButton {
            id: startButton
            objectName: "startButton"

            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Start")

            // Back into the minutes rather than out to the tab column.
            Keys.onBacktabPressed: minutesThumbler.activate(Qt.BacktabFocusReason)
            onClicked: setupTab.startTask(visualFocus ? Qt.TabFocusReason : Qt.OtherFocusReason)
        }
    }

    UndoBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
