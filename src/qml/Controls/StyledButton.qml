import QtQuick 2.15
import QtQuick.Controls 2.15
import Tamarune 1.0

Button {
    id: control

    property bool isSecondary: false

    // Every part of the button follows the same precedence of states.
    function stateColor(baseColor) {
        if (!enabled) {
            return uiColors.buttonDisabledBackground;
        }
        if (pressed) {
            return uiColors.buttonPressedBackground;
        }
        if (hovered) {
            return uiColors.buttonHoverBackground;
        }
        return baseColor;
    }

    width: 136
    height: 42
    clip: true
    hoverEnabled: true
    activeFocusOnTab: false

    background: Rectangle {
        implicitWidth: control.width
        implicitHeight: control.height
        radius: 20
        color: control.isSecondary ? control.stateColor("transparent") : control.stateColor(uiColors.buttonDefaultBackground)
        border.color: control.stateColor(uiColors.buttonDefaultBackground)
        border.width: control.isSecondary ? 2 : 0
    }

    contentItem: StyledText {
        text: control.text
        font.pixelSize: 16
        font.family: Theme.fontMedium
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: {
            if (!control.enabled) {
                return uiColors.buttonDisabledForeground;
            }
            if (control.pressed) {
                return uiColors.buttonPressedForeground;
            }
            if (control.hovered) {
                return uiColors.buttonHoverForeground;
            }
            return control.isSecondary ? uiColors.buttonDefaultBackground : uiColors.buttonDefaultForeground;
        }
    }
}
