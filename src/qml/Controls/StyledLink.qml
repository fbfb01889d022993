import QtQuick 2.15

StyledText {
    id: plainText

    property color normalLinkColor: uiColors.blueColor
    property color inactiveLinkColor: uiColors.labelInactiveForeground
    property bool isPressed: linkMA.pressed

    signal clicked()

    color: {
        if (!enabled) {
            return inactiveLinkColor;
        }
        if (isPressed) {
            return uiColors.linkClickedColor;
        }
        return isActive ? normalLinkColor : uiColors.labelActiveForeground;
    }

    MouseArea {
        id: linkMA
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        cursorShape: containsMouse ? Qt.PointingHandCursor : Qt.ArrowCursor

        // A press dragged off the link and released elsewhere is a change of mind, not a click.
        onReleased: {
            if (containsMouse) {
                plainText.clicked();
            }
        }
    }
}
