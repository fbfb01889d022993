import QtQuick 2.15

Item {
    id: root

    property int dimension: 18
    // Set by the owner while its row is under the mouse, to hint that the menu is there.
    property bool hovered: false
    property color highlighColor: uiColors.blueColor
    property color defaultDotsColor: uiColors.labelInactiveForeground
    property color dotsColor: {
        if (dotsMA.pressed || dotsMA.containsMouse) {
            return uiColors.whiteColor;
        }
        return hovered ? uiColors.blueColor : defaultDotsColor;
    }
    property int dotDimension: 2

    signal dotsClicked()

    width: dimension
    height: dimension

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: root.highlighColor
        visible: dotsMA.containsMouse
    }

    Item {
        anchors.centerIn: parent
        width: root.dimension - 2 * root.dotDimension
        height: width

        Rectangle {
            anchors.top: parent.top
            anchors.topMargin: root.dotDimension
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.dotDimension
            height: root.dotDimension
            radius: root.dotDimension / 2
            color: root.dotsColor
        }

        Rectangle {
            anchors.centerIn: parent
            width: root.dotDimension
            height: root.dotDimension
            radius: root.dotDimension / 2
            color: root.dotsColor
        }

        Rectangle {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: root.dotDimension
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.dotDimension
            height: root.dotDimension
            radius: root.dotDimension / 2
            color: root.dotsColor
        }
    }

    MouseArea {
        id: dotsMA
        anchors.fill: parent
        hoverEnabled: true
        propagateComposedEvents: false
        preventStealing: true
        onClicked: root.dotsClicked()
    }
}
