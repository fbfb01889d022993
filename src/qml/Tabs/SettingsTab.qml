import QtQuick 2.15
import QtQuick.Layouts 1.15
import Tamarune 1.0
import "../Controls"

Item {
    id: settingsTab

    function activateTab() {
    }

    // A cell of the flow with a check box that shows one boolean setting and, when the user
    // clicks it, changes that setting.
    component SettingCheckbox: Item {
        id: cell

        property string setting
        property alias checkboxName: checkbox.objectName
        property alias text: checkbox.text

        // The flow sizes its cells.
        width: parent.itemWidth
        height: parent.itemHeight

        StyledCheckbox {
            id: checkbox
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            checked: settings[cell.setting]
            Accessible.name: text
            onToggled: settings[cell.setting] = checked
        }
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
                        text: Theme.i18n + qsTr("Todo reminder:")
                    }

                    ComboBoxPopup {
                        id: reminderComboBox
                        objectName: "reminderComboBox"
                        anchors.verticalCenter: parent.verticalCenter
                        // Grows rather than cut a caption short, translated ones included.
                        width: Math.max(120, implicitWidth)
                        height: 24
                        itemHeight: Theme.rowHeight
                        dropDownWidth: 150
                        dockLeft: true
                        dockLeftMargin: -17
                        globalParent: settingsTab
                        model: reminderModel

                        onComboItemSelected: settings.todoReminderSelectedIndex = index
                    }

                    // Outlives the combo box's own assignment when the user picks a row.
                    Binding {
                        target: reminderComboBox
                        property: "selectedIndex"
                        value: settings.todoReminderSelectedIndex
                    }
                }
            }

            SettingCheckbox {
                checkboxName: "showTaskBarProgressCheckbox"
                setting: "showTaskBarProgress"
                text: Theme.i18n + qsTr("Show taskbar progress")
            }

            SettingCheckbox {
                checkboxName: "showProgressNotificationsCheckbox"
                setting: "showProgressNotifications"
                text: Theme.i18n + qsTr("Show progress notifications")
            }

            SettingCheckbox {
                checkboxName: "showTrayIconCheckbox"
                setting: "showTrayIcon"
                text: Theme.i18n + qsTr("Show tray icon progress")
            }

            // Builds without the network have nothing to check with.
            SettingCheckbox {
                visible: tamaruneApp.updatesBuiltIn
                checkboxName: "checkForUpdatesCheckbox"
                setting: "checkForUpdates"
                text: Theme.i18n + qsTr("Check for updates")
            }

            SettingCheckbox {
                checkboxName: "playSoundCheckbox"
                setting: "playSound"
                text: Theme.i18n + qsTr("Play a sound when time is up")
            }

            SettingCheckbox {
                checkboxName: "pauseWhileAsleepCheckbox"
                setting: "pauseWhileAsleep"
                text: Theme.i18n + qsTr("Pause a run while the computer sleeps")
            }

            Item {
                objectName: "breakCell"
                width: settingsFlow.itemWidth
                height: settingsFlow.itemHeight

                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 20

                    StyledText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Theme.i18n + qsTr("Break length:")
                    }

                    // A break lasts 5, 10 or 15 minutes: row i is (i + 1) * 5 minutes.
                    ComboBoxPopup {
                        id: breakComboBox
                        objectName: "breakComboBox"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(120, implicitWidth)
                        height: 24
                        itemHeight: Theme.rowHeight
                        dropDownWidth: 150
                        dockLeft: true
                        dockLeftMargin: -17
                        globalParent: settingsTab
                        model: ListModel {
                            ListElement { caption: qsTr("5 minutes"); isenabled: true }
                            ListElement { caption: qsTr("10 minutes"); isenabled: true }
                            ListElement { caption: qsTr("15 minutes"); isenabled: true }
                        }

                        onComboItemSelected: settings.breakMinutes = (index + 1) * 5
                    }

                    Binding {
                        target: breakComboBox
                        property: "selectedIndex"
                        value: settings.breakMinutes / 5 - 1
                    }
                }
            }
        }
    }
}
