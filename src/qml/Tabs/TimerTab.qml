import QtQuick 2.15
import QtQml 2.15
import QtQuick.Layouts 1.15
import Tamarune 1.0
import "../Controls"

Item {
    id: timerTab

    // What the page shows is the current run's description, kept once the run has ended.
    property string runDescription: ""

    // Whether the keyboard brought the focus to the page's buttons, so that the focus ring
    // moves on with it when Reset replaces Stop and Cancel.
    property bool focusFromKeyboard: false

    // The dial of a break, apart from a run's.
    readonly property color breakColor: "#3fa46a"

    // The run was cancelled or reset: the window goes back to Setup.
    signal setupRequested()

    // The focus goes to the first button, so Space or Return stops the run (or resets an ended
    // one) without the mouse.
    function activateTab(focusReason) {
        focusFirstButton(focusReason === undefined ? Qt.OtherFocusReason : focusReason);
    }

    function firstButton() {
        if (!taskModel.inProgress) {
            return resetButton;
        }
        // A break has no Stop.
        return taskModel.isBreak ? pauseButton : stopButton;
    }

    function focusFirstButton(focusReason) {
        var button = firstButton();
        button.forceActiveFocus(focusReason);
        // A button that had the focus already gets no new focus event, so no new reason either.
        button.focusReason = focusReason;
        noteFocus(button);
    }

    function noteFocus(button) {
        if (button.activeFocus) {
            focusFromKeyboard = button.visualFocus;
        }
    }

    // Stop and Cancel vanish when the run ends, and the focus with them; Reset takes it over, but
    // only on the page in view: a run that ends elsewhere leaves the user's focus alone. A run
    // that comes back (Undo, a break) hands it back to the running buttons.
    Connections {
        target: taskModel

        function onInProgressChanged() {
            if (timerTab.visible && !timerTab.firstButton().activeFocus) {
                timerTab.focusFirstButton(timerTab.focusFromKeyboard ? Qt.TabFocusReason : Qt.OtherFocusReason);
            }
        }
    }

    // P pauses and resumes wherever the focus is on the page.
    Shortcut {
        sequence: "P"
        enabled: timerTab.visible && timerTab.enabled && taskModel.inProgress
        onActivated: taskModel.togglePause()
    }

    Binding {
        target: timerTab
        property: "runDescription"
        value: taskModel.taskDescription
        when: taskModel.inProgress
        restoreMode: Binding.RestoreNone
    }

    Item {
        id: taskLabelWrapper

        anchors.left: parent.left
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.leftMargin: 30
        anchors.topMargin: 20
        anchors.rightMargin: 30
        height: 40
        clip: true

        // An input rather than a text, so a long description wraps and reads like the one typed.
        StyledInput {
            id: taskLabel
            objectName: "taskLabel"

            anchors.fill: parent
            anchors.leftMargin: 5
            anchors.rightMargin: 5
            leftPadding: 0
            focus: false
            enabled: false
            readOnly: true
            selectByMouse: false
            horizontalAlignment: TextInput.AlignHCenter
            font.family: Theme.fontRegular
            text: timerTab.runDescription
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
        id: timerHost

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: taskLabelWrapper.bottom
        anchors.bottom: buttonsRow.top
        anchors.bottomMargin: 10

        RadialBar {
            id: timerDial
            objectName: "timerDial"

            anchors.centerIn: parent
            width: 200
            height: 200
            penStyle: Qt.RoundCap
            dialType: RadialBar.FullDial
            progressColor: {
                if (taskModel.isBreak) {
                    return timerTab.breakColor;
                }
                return taskModel.almostFinished ? uiColors.redColor : uiColors.blueColor;
            }
            foregroundColor: uiColors.panelDarkColor
            dialWidth: 4
            startAngle: 180
            spanAngle: 180
            minValue: 0
            maxValue: 100
            value: taskModel.progress
            textFont.family: Theme.fontRegular
            textFont.pointSize: 36
            showText: false
            suffixText: taskModel.timeLeft
            textColor: uiColors.timerLabelForeground
        }

        // The dial holds the time; beneath it, what kind of standstill or run it is.
        StyledText {
            id: runStateLabel
            objectName: "runStateLabel"

            anchors.horizontalCenter: timerDial.horizontalCenter
            anchors.top: timerDial.verticalCenter
            anchors.topMargin: 34
            font.pixelSize: 16
            color: taskModel.isBreak ? timerTab.breakColor : uiColors.timerLabelForeground
            text: {
                if (taskModel.paused) {
                    return qsTr("Paused");
                }
                return taskModel.isBreak ? qsTr("Break") : "";
            }
        }
    }

    Item {
        id: buttonsRow

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        width: parent.width
        height: 45

        Row {
            id: runningButtons

            anchors.centerIn: parent
            spacing: 15
            visible: taskModel.inProgress
            enabled: taskModel.inProgress

            StyledButton {
                id: stopButton
                objectName: "stopButton"
                width: 95
                isSecondary: true
                // A break is never recorded, so there is nothing to stop; Cancel ends it.
                visible: !taskModel.isBreak
                text: qsTr("Stop")

                onActiveFocusChanged: timerTab.noteFocus(stopButton)
                onClicked: taskModel.stop()
            }

            StyledButton {
                id: pauseButton
                objectName: "pauseButton"
                width: 95
                isSecondary: true
                text: taskModel.paused ? qsTr("Resume") : qsTr("Pause")

                onActiveFocusChanged: timerTab.noteFocus(pauseButton)
                onClicked: taskModel.togglePause()
            }

            StyledButton {
                id: cancelButton
                objectName: "cancelButton"
                width: 95
                isSecondary: true
                text: qsTr("Cancel")

                onActiveFocusChanged: timerTab.noteFocus(cancelButton)
                onClicked: {
                    taskModel.cancel();
                    timerTab.setupRequested();
                }
            }
        }

        Row {
            id: endedButtons

            anchors.centerIn: parent
            spacing: 15
            visible: !taskModel.inProgress
            enabled: !taskModel.inProgress

            StyledButton {
                id: resetButton
                objectName: "resetButton"

                text: qsTr("Reset")

                onActiveFocusChanged: timerTab.noteFocus(resetButton)

                onClicked: {
                    taskModel.reset();
                    timerTab.setupRequested();
                }
            }

            // After a run, not after a break.
            StyledButton {
                id: breakButton
                objectName: "breakButton"

                visible: !taskModel.isBreak
                isSecondary: true
                text: qsTr("Take a break")

                onActiveFocusChanged: timerTab.noteFocus(breakButton)
                onClicked: taskModel.startBreak(settings.breakMinutes)
            }
        }
    }

    UndoBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
