import QtQuick 2.15
import Tamarune 1.0

TextInput {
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
