import QtQuick 2.15

// For a few seconds after Stop or Cancel: what ended, and the way to bring it back (the link
// or Ctrl+Z). The model decides how long the chance lasts.
Rectangle {
    id: bar
    objectName: "undoBar"

    visible: taskModel.canUndo
    height: visible ? 32 : 0
    // Apart from the page, and from the tab column's colour.
    color: uiColors.panelDarkColor

    // Only the bar of the page in view listens: one shortcut at a time.
    Shortcut {
        sequence: "Ctrl+Z"
        enabled: bar.visible && bar.enabled
        onActivated: taskModel.undo()
    }

    Row {
        anchors.centerIn: parent
        spacing: 6

        StyledText {
            id: undoText
            objectName: "undoText"

            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, bar.width - 24 - separator.width - undoLink.width - 12)
            elide: Text.ElideMiddle
            text: (taskModel.undoStopped ? qsTr("Stopped \"%1\"") : qsTr("Cancelled \"%1\""))
                  .arg(taskModel.undoDescription)
        }

        StyledText {
            id: separator

            anchors.verticalCenter: parent.verticalCenter
            text: "·"
        }

        StyledLink {
            id: undoLink
            objectName: "undoLink"

            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Undo")
            Accessible.role: Accessible.Button
            Accessible.name: text

            onClicked: taskModel.undo()
        }
    }
}
