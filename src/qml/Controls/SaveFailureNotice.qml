import QtQuick 2.15

// Stays over the pages while the last save of any of the program's files has failed: what
// could not be saved, where, and the system's reason. It goes once a later save succeeds.
Rectangle {
    id: notice
    objectName: "saveFailureNotice"

    visible: saveStatus.failing
    height: visible ? noticeText.implicitHeight + 16 : 0
    color: uiColors.redColor

    Text {
        id: noticeText
        objectName: "saveFailureText"

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: 8
        color: uiColors.whiteColor
        font.pixelSize: 12
        wrapMode: Text.Wrap
        text: qsTr("Your changes are not being saved.") + "\n" + saveStatus.message
    }
}
