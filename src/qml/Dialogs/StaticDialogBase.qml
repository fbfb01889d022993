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
    property bool shaderEffects: GraphicsInfo.api !== GraphicsInfo.Software
    readonly property int glowRadius: 4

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

        // The glow is a shader effect; the software renderer, which draws none, gets rings of
        // fading colour instead.
        Loader {
            objectName: "dialogGlow"
            anchors.fill: dialogWindow
            anchors.topMargin: root.glowRadius / 2
            anchors.bottomMargin: -root.glowRadius / 2
            sourceComponent: root.shaderEffects ? shaderGlow : ringGlow
        }

        Component {
            id: shaderGlow

            RectangularGlow {
                objectName: "shaderGlow"
                glowRadius: root.glowRadius
                spread: 0
                cornerRadius: root.glowRadius
                color: uiColors.popupGlowColor
            }
        }

        Component {
            id: ringGlow

            Item {
                objectName: "ringGlow"

                Repeater {
                    model: root.glowRadius

                    Rectangle {
                        readonly property color glow: uiColors.popupGlowColor

                        anchors.fill: parent
                        anchors.margins: -(index + 1)
                        radius: root.glowRadius + index + 1
                        color: "transparent"
                        border.width: 1
                        border.color: Qt.rgba(glow.r, glow.g, glow.b,
                                              glow.a * (root.glowRadius - index) / (root.glowRadius + 1))
                    }
                }
            }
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
