import QtQuick 2.15
import QtQuick.Controls 2.15

ToolTip {
    id: control

    contentItem: StyledText {
        text: control.text
        font.pixelSize: 10
    }

    background: Rectangle {
        color: uiColors.panelColor
        border.width: 1
        border.color: uiColors.labelActiveForeground
        radius: 3
        clip: true
    }
}
