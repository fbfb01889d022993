import QtQuick 2.15

// What every in-window dialog shares: the darkened window behind it, the fade-in and Escape.
Item {
    id: root

    property bool canEscapeClose: true

    function closePopup() {
        root.destroy();
    }

    Keys.onEscapePressed: {
        if (canEscapeClose) {
            event.accepted = true;
            closePopup();
        }
    }

    Component.onCompleted: root.forceActiveFocus()

    PropertyAnimation {
        target: root
        property: "opacity"
        from: 0
        to: 1
        duration: 400
        easing.type: Easing.InOutQuad
        running: true
    }

    Rectangle {
        id: overlay
        anchors.fill: parent
        color: "#000000"
        opacity: 0.6

        // The dialog is modal: nothing under it may be clicked.
        MouseArea {
            anchors.fill: parent
        }
    }
}
