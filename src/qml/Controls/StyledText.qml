import QtQuick 2.15
import Tamarune 1.0

Text {
    property bool isActive: true

    color: isActive && enabled ? uiColors.labelActiveForeground : uiColors.labelInactiveForeground
    font.family: Theme.fontRegular
    font.pixelSize: 14
    focus: false
    renderType: Text.NativeRendering
}
