import QtQuick 2.15
import QtGraphicalEffects 1.15
import "../Common.js" as Common

// A dialog with a centred panel that can be dragged anywhere inside the window. Its destruction is
// announced so that the window can tell whether a dialog is open.
BaseDialog {
    id: root

    property bool canMove: true
    property real contentsWidth
    property real contentsHeight
    property alias contents: placeholder.children

    signal clickedOutside()
    signal dialogDestruction()

    Component.onCompleted: {
        // Centred only for the first layout; afterwards the user owns the position.
        dialogWindow.anchors.centerIn = undefined;
    }
    Component.onDestruction: root.dialogDestruction()

    FocusScope {
        anchors.fill: parent

        MouseArea {
            id: backgroundMA

            property real old_x: 0
            property real old_y: 0

            anchors.fill: parent
            hoverEnabled: true

            onWheel: wheel.accepted = true
            onPressed: {
                var inDialog = mapToItem(root, mouse.x, mouse.y);
                old_x = inDialog.x;
                old_y = inDialog.y;
                if (!Common.isInComponent(mapToItem(dialogWindow, mouse.x, mouse.y), dialogWindow)) {
                    root.clickedOutside();
                }
            }
            onPositionChanged: {
                if (!pressed || !root.canMove) {
                    return;
                }
                var next = Common.movePopupInsideComponent(root, dialogWindow, mapToItem(root, mouse.x, mouse.y), old_x, old_y);
                old_x = next[0];
                old_y = next[1];
            }
        }

        RectangularGlow {
            anchors.fill: dialogWindow
            anchors.topMargin: glowRadius / 2
            anchors.bottomMargin: -glowRadius / 2
            glowRadius: 4
            spread: 0
            cornerRadius: glowRadius
            color: uiColors.popupGlowColor
        }

        Rectangle {
            id: dialogWindow
            objectName: "dialogWindow"
            width: root.contentsWidth
            height: root.contentsHeight
            anchors.centerIn: parent
            color: uiColors.popupBackgroundColor
            radius: 5

            Item {
                id: placeholder
                anchors.fill: parent
            }
        }
    }
}
