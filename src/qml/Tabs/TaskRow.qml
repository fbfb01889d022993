import QtQuick 2.15
import Tamarune 1.0
import "../Controls"

// One task of either list: the time it ran (done tasks), its description, elided in the middle
// with the whole text in a tooltip, and the dots that open its menu (TODO entries).
Item {
    id: row

    property string duration: ""
    property string description: ""
    property bool showSeparator: true
    property bool hasMenu: false
    // Done tasks show how long they ran; TODO entries have not run yet.
    property bool showDuration: !hasMenu
    // Set by the owner while the menu it opened for this row is up, so the dots stay lit.
    property bool menuOpened: false
    // Where the menu docks.
    readonly property alias menuButton: dotsMenu

    signal menuRequested()

    height: Theme.rowHeight

    MouseArea {
        id: rowMA
        anchors.fill: parent
        hoverEnabled: true
    }

    StyledText {
        id: durationText
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        visible: row.showDuration
        text: row.duration
        font.family: Theme.fontMedium
        color: uiColors.labelInactiveForeground
    }

    StyledText {
        id: descriptionText
        objectName: row.showDuration ? "descriptionText" : "todoDescriptionText"
        anchors.left: durationText.visible ? durationText.right : parent.left
        anchors.leftMargin: 10
        anchors.right: dotsMenu.visible ? dotsMenu.left : parent.right
        anchors.rightMargin: dotsMenu.visible ? 15 : 0
        anchors.verticalCenter: parent.verticalCenter
        text: row.description
        font.family: Theme.fontMedium
        color: uiColors.labelActiveForeground
        elide: Text.ElideMiddle
    }

    StyledTooltip {
        objectName: row.showDuration ? "descriptionTooltip" : "todoDescriptionTooltip"
        text: row.description
        delay: Qt.styleHints.mousePressAndHoldInterval
        visible: descriptionText.truncated && rowMA.containsMouse
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: uiColors.panelDarkerColor
        visible: row.showSeparator
    }

    DotsButton {
        id: dotsMenu
        objectName: "dotsMenu"
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        visible: row.hasMenu
        hovered: rowMA.containsMouse || row.menuOpened
        onDotsClicked: row.menuRequested()
    }
}
