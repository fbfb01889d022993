import QtQuick 2.15

Rectangle {
    id: tab

    property string imageSourceSelected
    property string imageSourceNormal
    property int imageSize: 50
    property color hoverColor: uiColors.tabHoverColor
    property color inactiveColor: "transparent"
    property bool selected: false

    signal tabSelected()

    width: parent ? parent.width : 0
    height: width
    color: tabMA.containsMouse ? hoverColor : inactiveColor

    Image {
        anchors.centerIn: parent
        width: tab.imageSize
        height: tab.imageSize
        sourceSize.width: tab.imageSize
        sourceSize.height: tab.imageSize
        source: tab.selected ? tab.imageSourceSelected : tab.imageSourceNormal
    }

    MouseArea {
        id: tabMA
        anchors.fill: parent
        hoverEnabled: true
        onClicked: tab.tabSelected()
    }
}
