import QtQuick 2.15
import Tamarune 1.0

Rectangle {
    id: tumblerRect

    property int minValue: 1
    property int maxValue: 59
    property alias value: tumblerTextInput.text
    property alias validator: tumblerTextInput.validator
    readonly property bool empty: value === "" || value === "0" || value === "00"

    signal tabPressed()
    signal backTabPressed()
    // Return or Enter: the owner's default action, as on a desktop form.
    signal returnPressed()

    function validateText(t) {
        var padded = String(t);
        while (padded.length < 2) {
            padded = "0" + padded;
        }
        return padded;
    }

    function simpleValidate() {
        tumblerTextInput.text = validateText(tumblerTextInput.text);
    }

    function validate() {
        setValue(parseInt(validateText(tumblerTextInput.text), 10));
    }

    function setValue(nextValue) {
        var clamped = isNaN(nextValue) ? minValue : Math.max(minValue, Math.min(maxValue, nextValue));
        tumblerTextInput.text = validateText(clamped);
    }

    // Reached from the keyboard, the whole value is selected so that a typed digit replaces it.
    function activate(reason) {
        tumblerTextInput.forceActiveFocus(reason === undefined ? Qt.OtherFocusReason : reason);
        tumblerTextInput.selectAll();
    }

    // Up and Down step from whatever was typed so far; an empty field counts as 0.
    function step(delta) {
        setValue((parseInt(tumblerTextInput.text, 10) || 0) + delta);
        tumblerTextInput.selectAll();
    }

    width: 90
    height: 90
    radius: 10
    color: uiColors.panelDarkerColor
    clip: true
    border.color: uiColors.blueColor
    border.width: tumblerTextInput.activeFocus ? 1 : 0

    StyledText {
        anchors.fill: tumblerTextInput
        text: "00"
        visible: tumblerTextInput.text === ""
        font.family: Theme.fontBold
        font.pixelSize: 36
        color: uiColors.labelInactiveForeground
        verticalAlignment: Text.AlignVCenter
    }

    StyledInput {
        id: tumblerTextInput
        objectName: "tumblerTextInput"
        width: 50
        height: 50
        anchors.centerIn: parent
        anchors.horizontalCenterOffset: 5
        anchors.verticalCenterOffset: 1
        font.family: Theme.fontBold
        font.pixelSize: 36
        color: uiColors.timerLabelForeground
        leftPadding: 0
        focus: true
        inputMethodHints: Qt.ImhDigitsOnly
        inputMask: "99"
        maximumLength: 2

        onEditingFinished: tumblerRect.simpleValidate()
        onActiveFocusChanged: {
            if (!activeFocus) {
                tumblerRect.simpleValidate();
            }
        }

        Keys.onPressed: {
            if (event.key === Qt.Key_Tab) {
                event.accepted = true;
                tumblerRect.tabPressed();
            } else if (event.key === Qt.Key_Backtab) {
                event.accepted = true;
                tumblerRect.backTabPressed();
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true;
                if (!event.isAutoRepeat) {
                    tumblerRect.returnPressed();
                }
            } else if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
                event.accepted = true;
                tumblerRect.step(event.key === Qt.Key_Up ? 1 : -1);
            } else if (event.matches(StandardKey.Paste)
                       || (event.key === Qt.Key_Left && cursorPosition === 0)
                       || (event.key === Qt.Key_Right && cursorPosition === length)) {
                // Pasting could bring in anything, and arrows would leave the field.
                event.accepted = true;
            }
        }
    }

    MouseArea {
        anchors.fill: parent

        onClicked: {
            tumblerTextInput.forceActiveFocus();
            tumblerTextInput.selectAll();
        }

        // Stepping a half-typed value would guess at what the user meant.
        onWheel: {
            var text = tumblerTextInput.text;
            if (text.length === 2 && tumblerRect.validateText(text) === text && wheel.angleDelta.y !== 0) {
                tumblerRect.setValue(parseInt(text, 10) + (wheel.angleDelta.y > 0 ? 1 : -1));
            }
        }
    }
}
