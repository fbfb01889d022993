import QtQuick 2.15
// Binding.restoreMode: a released handle or list must keep where it was moved to.
import QtQml 2.15

Item {
    id: scrollbar

    property Flickable flickable: null
    property int handleSize: 10
    property color handleColor: uiColors.panelDarkColor
    property color handlePressedColor: uiColors.panelDarkColor
    property color handleHoverColor: uiColors.panelDarkColor
    property bool canShow: true
    property bool sameColor: false

    readonly property real heightRatio: flickable ? flickable.visibleArea.heightRatio : 1

    width: handleSize + 2
    visible: canShow && heightRatio < 1
    anchors.top: flickable ? flickable.top : undefined
    anchors.right: flickable ? flickable.right : undefined
    anchors.bottom: flickable ? flickable.bottom : undefined
    anchors.margins: 1

    Binding {
        target: handle
        property: "y"
        value: Math.min(scrollbar.flickable ? scrollbar.flickable.visibleArea.yPosition * scrollbar.height : 0,
                        clicker.drag.maximumY)
        when: !clicker.drag.active
        restoreMode: Binding.RestoreNone
    }

    Binding {
        target: scrollbar.flickable
        property: "contentY"
        value: clicker.drag.maximumY > 0
               ? handle.y * (scrollbar.flickable.contentHeight - scrollbar.flickable.height) / clicker.drag.maximumY
               : 0
        when: scrollbar.flickable !== null && (clicker.drag.active || clicker.pressed)
        restoreMode: Binding.RestoreNone
    }

    Item {
        id: groove
        anchors.fill: parent
        anchors.margins: 1
        clip: true

        MouseArea {
            id: clicker
            anchors.fill: parent
            hoverEnabled: true
            drag.target: handle
            drag.axis: Drag.YAxis
            drag.minimumY: 0
            drag.maximumY: Math.max(groove.height - handle.height, 0)
            // The handle stays under the pointer instead of trailing it by the drag threshold.
            drag.smoothed: false

            onClicked: {
                if (scrollbar.flickable !== null && groove.height > 0) {
                    var range = scrollbar.flickable.contentHeight - scrollbar.flickable.height;
                    scrollbar.flickable.contentY = (mouse.y / groove.height) * range;
                }
            }
        }

        Item {
            id: handle
            objectName: "handle"
            width: scrollbar.handleSize
            height: Math.max(scrollbar.heightRatio * scrollbar.height, 10)

            Rectangle {
                id: backHandle
                anchors.fill: parent
                radius: 5
                color: {
                    if (clicker.pressed || scrollbar.sameColor) {
                        return scrollbar.handlePressedColor;
                    }
                    return clicker.containsMouse ? scrollbar.handleHoverColor : scrollbar.handleColor;
                }
            }
        }
    }
}
