import QtQuick 2.9
import QtQuick.Layouts 1.3
import "../Controls"
import "../Common.js" as Common

Item {
    id: settingsTab

    function activateTab() {
    }

    Item {
        anchors.fill: parent
        anchors.margins: 20

        Flow {
            id: settingsFlow

            property int itemHeight: 40
            property int itemWidth: 250

            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 10

            Item {
                objectName: "reminderCell"
                width: settingsFlow.itemWidth
                height: settingsFlow.itemHeight

                ListModel {
                    id: reminderModel
                    ListElement { caption: qsTr("Never"); isenabled: true }
                    ListElement { caption: qsTr("Each 15 minutes"); isenabled: true }
                    ListElement { caption: qsTr("Each 30 minutes"); isenabled: true }
                    ListElement { caption: qsTr("Each hour"); isenabled: true }
                }

                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 20

                    StyledText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: i18.n + qsTr("Todo reminder:")
                    }

                    ComboBoxPopup {
                        id: reminderComboBox
                        objectName: "reminderComboBox"
                        anchors.verticalCenter: parent.verticalCenter
                        // Grows rather than cut a caption short, translated ones included.
                        width: Math.max(120, implicitWidth)
                        height: 24
                        itemHeight: 30
                        dropDownWidth: 150
                        dockLeft: true
                        dockLeftMargin: -17
                        globalParent: settingsTab
                        model: reminderModel

                        Component.onCompleted: selectedIndex = settings.todoReminderSelectedIndex
                        onComboItemSelected: settings.todoReminderSelectedIndex = index
                    }
                }
            }

            Item {
                width: settingsFlow.itemWidth
                height: settingsFlow.itemHeight

                StyledCheckbox {
                    id: showTaskBarProgressCheckbox
                    objectName: "showTaskBarProgressCheckbox"
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: i18.n + qsTr("Show taskbar progress")
                    Component.onCompleted: checked = settings.showTaskBarProgress
                    onCheckedChanged: settings.showTaskBarProgress = checked
                }
            }

            Item {
                width: settingsFlow.itemWidth
                height: settingsFlow.itemHeight

                StyledCheckbox {
                    id: showProgressNotificationsCheckbox
                    objectName: "showProgressNotificationsCheckbox"
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: i18.n + qsTr("Show progress notifications")
                    Component.onCompleted: checked = settings.showProgressNotifications
                    onCheckedChanged: settings.showProgressNotifications = checked
                }
            }

            Item {
                width: settingsFlow.itemWidth
                height: settingsFlow.itemHeight

                StyledCheckbox {
                    id: showTrayIconCheckbox
                    objectName: "showTrayIconCheckbox"
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: i18.n + qsTr("Show tray icon progress")
                    Component.onCompleted: checked = settings.showTrayIcon
                    onCheckedChanged: settings.showTrayIcon = checked
                }
            }
        }
    }
}
