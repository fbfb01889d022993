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
    // Not clipped, so the focus ring can stand around the button and leave its look as it is.
    clip: false
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    // Space is the button's own key; Return and Enter act as on a desktop dialog's buttons. A
    // held key repeats, and must not go on to act on the button that takes the focus next.
    function keyClick(event) {
        if (!event.isAutoRepeat) {
            clicked();
        }
    }

    Keys.onReturnPressed: keyClick(event)
    Keys.onEnterPressed: keyClick(event)

    background: Rectangle {
        implicitWidth: control.width
        implicitHeight: control.height
        radius: 20
        color: control.isSecondary ? control.stateColor("transparent") : control.stateColor(uiColors.buttonDefaultBackground)
        border.color: control.stateColor(uiColors.buttonDefaultBackground)
        border.width: control.isSecondary ? 2 : 0

        // Only when the keyboard brought the focus here: a click leaves no ring behind.
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -4
            radius: parent.radius + 4
            color: "transparent"
            border.color: uiColors.blueColor
            border.width: 2
            visible: control.visualFocus
        }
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
