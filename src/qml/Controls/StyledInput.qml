import QtQuick 2.15
import Tamarune 1.0

TextInput {
    id: input

    // How long the cursor blinks after the last keystroke, cursor move or focus change. Then it
    // stays lit, as desktop toolkits do, so a window nobody types in draws no frame at all.
    property int cursorBlinkTimeout: 10000
    readonly property bool cursorBlinking: cursorItem !== null && cursorItem.blinking
    property Item cursorItem: null

    cursorDelegate: Rectangle {
        id: cursor

        property bool lit: true
        readonly property bool blinking: blink.running

        function wake() {
            lit = true;
            if (input.cursorVisible) {
                blink.restart();
                settle.restart();
            } else {
                blink.stop();
                settle.stop();
            }
        }

        width: 1
        height: input.cursorRectangle.height
        color: input.color
        visible: input.cursorVisible
        opacity: lit ? 1 : 0
        Component.onCompleted: {
            input.cursorItem = cursor;
            wake();
        }

        Timer {
            id: blink
            // Qt's own blink is switched off for the whole program, so its period is ours.
            interval: 500
            repeat: true
            onTriggered: cursor.lit = !cursor.lit
        }
        Timer {
            id: settle
            interval: input.cursorBlinkTimeout
            onTriggered: {
                blink.stop();
                cursor.lit = true;
            }
        }
        Connections {
            target: input
            function onCursorVisibleChanged() { cursor.wake(); }
            function onCursorPositionChanged() { cursor.wake(); }
            function onTextChanged() { cursor.wake(); }
        }
    }

    font.pixelSize: 14
    font.family: activeFocus ? Theme.fontMedium : Theme.fontRegular
    verticalAlignment: TextInput.AlignVCenter
    selectedTextColor: uiColors.whiteColor
    selectionColor: uiColors.textSelectionColor
    wrapMode: TextInput.Wrap
    selectByMouse: true
    clip: true
    color: enabled ? uiColors.inputForegroundColor : uiColors.inputInactiveForeground
    // The input handles its own keys (cursor movement, editing) before any navigation.
    KeyNavigation.priority: KeyNavigation.BeforeItem
    leftPadding: 5
    // Far more than a task description needs, far less than what freezes text layout.
    maximumLength: 4000
    renderType: Text.NativeRendering
}
