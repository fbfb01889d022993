import QtQuick 2.15
import QtQuick.Layouts 1.15
import Tamarune 1.0
import "../Controls"

// The task lists: what was done, by date, and the TODO entries, each on a sub-tab of its own.
Item {
    id: tasksListTab

    property int currentTab: 0

    // A TODO entry became the timer's task: the window shows Setup, where it can be started.
    signal todoTaskStarted()

    // Both sub-tabs show the one filtered list, so the category is chosen anew on every visit.
    function activateTab() {
        if (currentTab === 0) {
            tasksList.setCategory(settings.selectedTaskCategory);
        } else if (currentTab === 1) {
            tasksList.setCategory(UICategory.Todo);
            todoPage.focusInputIfNeeded();
        } else {
            tasksList.setCategory(UICategory.Today);
        }
    }

    // One of the two sub-tab links above the lists, underlined while its list shows.
    component SubTabLink: Item {
        id: subTab

        property alias text: link.text
        property bool current: false

        signal clicked()

        StyledLink {
            id: link
            anchors.fill: parent
            font.family: Theme.fontMedium
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            isActive: subTab.current
            onClicked: subTab.clicked()
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 2
            color: subTab.current ? uiColors.blueColor : uiColors.panelDarkerColor
        }
    }

    Item {
        id: subTabLinks
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 42

        SubTabLink {
            objectName: "doneTabLink"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: parent.width / 2
            text: Theme.i18n + qsTr("Done")
            current: tasksListTab.currentTab === 0
            onClicked: {
                tasksList.setCategory(settings.selectedTaskCategory);
                tasksListTab.currentTab = 0;
            }
        }

        SubTabLink {
            objectName: "todoTabLink"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: parent.width / 2
            text: Theme.i18n + qsTr("Todo")
            current: tasksListTab.currentTab === 1
            onClicked: {
                tasksList.setCategory(UICategory.Todo);
                tasksListTab.currentTab = 1;
                todoPage.focusInputIfNeeded();
            }
        }
    }

    StackLayout {
        anchors.top: subTabLinks.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        currentIndex: tasksListTab.currentTab

        DonePage {
            popupParent: tasksListTab
        }

        TodoPage {
            id: todoPage
            popupParent: tasksListTab
            onTaskStarted: tasksListTab.todoTaskStarted()
        }
    }
}
