import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Tamarune 1.0
import "../Controls"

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
            todoTaskInput.focusIfNeeded();
        } else {
            tasksList.setCategory(UICategory.Today);
        }
    }

    function addTodoFromInput() {
        // The model decides what an acceptable description is; the input is emptied either way.
        tasksList.addTodoTask(todoTaskInput.text);
        todoTaskInput.text = "";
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

    // A list of the filtered tasks, its rows fading in and out.
    component TaskListView: ListView {
        anchors.leftMargin: 30
        anchors.rightMargin: 30
        clip: true
        focus: true
        model: tasksList
        boundsBehavior: Flickable.StopAtBounds
        highlightFollowsCurrentItem: false

        add: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Theme.listAnimationDuration }
        }
        remove: Transition {
            NumberAnimation { property: "opacity"; to: 0; duration: Theme.listAnimationDuration }
        }
        // A row displaced while still fading in would otherwise stay half transparent.
        displaced: Transition {
            NumberAnimation { properties: "x,y"; duration: Theme.listAnimationDuration }
            NumberAnimation { property: "opacity"; to: 1; duration: Theme.listAnimationDuration }
        }
    }

    // The scroll bar beside a task list, in the list's right margin.
    component TaskListScrollbar: CustomScrollbar {
        anchors.rightMargin: -30
        handleColor: Qt.lighter(uiColors.labelInactiveForeground, 1.2)
        handlePressedColor: uiColors.labelInactiveForeground
        handleHoverColor: Qt.lighter(uiColors.labelInactiveForeground, 1.1)
    }

    Item {
        id: header1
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
                todoTaskInput.focusIfNeeded();
            }
        }
    }

    StackLayout {
        id: tabsHost
        anchors.top: header1.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        currentIndex: tasksListTab.currentTab

        Item {
            id: taskListSubTab

            Item {
                id: header2
                anchors.top: parent.top
                anchors.topMargin: 10
                anchors.left: parent.left
                anchors.leftMargin: 30
                anchors.right: parent.right
                height: 20

                ListModel {
                    id: dateFilterModel
                    ListElement { caption: qsTr("Today"); isenabled: true }
                    ListElement { caption: qsTr("Yesterday"); isenabled: true }
                    ListElement { caption: qsTr("Last week"); isenabled: true }
                    ListElement { caption: qsTr("Last month"); isenabled: true }
                }

                ComboBoxPopup {
                    id: dateFilterComboBox
                    objectName: "dateFilterComboBox"
                    anchors.top: parent.top
                    anchors.left: parent.left
                    // Grows rather than cut a caption short, translated ones included.
                    width: Math.max(100, implicitWidth)
                    height: 24
                    itemHeight: Theme.rowHeight
                    dropDownWidth: 130
                    dockLeft: true
                    dockLeftMargin: -17
                    globalParent: tasksListTab
                    model: dateFilterModel

                    // The rows are in the order of the date categories, so a row is its category.
                    onComboItemSelected: {
                        tasksList.setCategory(index);
                        settings.selectedTaskCategory = index;
                    }
                }

                // Outlives the combo box's own assignment when the user picks a row.
                Binding {
                    target: dateFilterComboBox
                    property: "selectedIndex"
                    value: settings.selectedTaskCategory
                }
            }

            TaskListView {
                id: tasksListView
                objectName: "doneTasksListView"
                anchors.top: header2.bottom
                anchors.topMargin: 10
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom

                delegate: Item {
                    width: tasksListView.width
                    height: Theme.rowHeight

                    StyledText {
                        id: durationText
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: model.duration
                        font.family: Theme.fontMedium
                        color: uiColors.labelInactiveForeground
                    }

                    StyledText {
                        id: descriptionText
                        objectName: "descriptionText"
                        anchors.left: durationText.right
                        anchors.leftMargin: 10
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: model.description
                        font.family: Theme.fontMedium
                        color: uiColors.labelActiveForeground
                        elide: Text.ElideMiddle
                    }

                    MouseArea {
                        id: descMA
                        anchors.fill: parent
                        hoverEnabled: true
                    }

                    StyledTooltip {
                        objectName: "descriptionTooltip"
                        text: model.description
                        delay: Qt.styleHints.mousePressAndHoldInterval
                        visible: descriptionText.truncated && descMA.containsMouse
                    }

                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 1
                        color: uiColors.panelDarkerColor
                        visible: index !== tasksListView.count - 1
                    }
                }
            }

            TaskListScrollbar {
                id: doneTasksScrollbar
                flickable: tasksListView
            }

            Item {
                id: noTasksHost
                objectName: "noTasksHost"
                anchors.fill: parent
                visible: tasksListView.count === 0
                enabled: visible

                StyledText {
                    anchors.centerIn: parent
                    isActive: false
                    text: Theme.i18n + qsTr("Nothing found")
                }
            }
        }

        Item {
            id: todoTasksSubTab

            Item {
                id: header3
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: 70

                Rectangle {
                    id: todoItemEdit
                    anchors.fill: parent
                    anchors.leftMargin: 20
                    anchors.rightMargin: 20
                    anchors.topMargin: 10
                    anchors.bottomMargin: 10
                    color: uiColors.panelDarkerColor
                    radius: 5
                    clip: true
                    border.color: uiColors.blueColor
                    border.width: todoTaskInput.activeFocus ? 1 : 0

                    StyledInput {
                        id: todoTaskInput
                        objectName: "todoTaskInput"

                        // Coming back to a half-typed entry puts the cursor where typing goes on;
                        // an empty input keeps showing its hint instead.
                        function focusIfNeeded() {
                            if (text.trim().length > 0) {
                                forceActiveFocus();
                                cursorPosition = text.length;
                            }
                        }

                        anchors.left: parent.left
                        anchors.leftMargin: 10
                        anchors.right: addLink.left
                        anchors.rightMargin: 10
                        anchors.top: parent.top
                        anchors.bottom: parent.bottom
                        focus: true
                        wrapMode: TextInput.NoWrap

                        Keys.onReturnPressed: {
                            event.accepted = true;
                            tasksListTab.addTodoFromInput();
                        }
                        Keys.onEnterPressed: {
                            event.accepted = true;
                            tasksListTab.addTodoFromInput();
                        }
                    }

                    StyledText {
                        objectName: "todoPlaceholder"
                        anchors.left: todoTaskInput.left
                        anchors.leftMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        isActive: false
                        text: Theme.i18n + qsTr("+ Add task")
                        visible: !todoTaskInput.activeFocus && todoTaskInput.text.length === 0
                    }

                    StyledLink {
                        id: addLink
                        objectName: "addLink"
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: Theme.i18n + qsTr("Add")
                        visible: todoTaskInput.activeFocus && todoTaskInput.text.length > 0
                        onClicked: tasksListTab.addTodoFromInput()
                    }
                }
            }

            TaskListView {
                id: todoTasksListView
                objectName: "todoTasksListView"
                anchors.top: header3.bottom
                anchors.topMargin: 10
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom

                delegate: Item {
                    id: delegateWrapper

                    property int delegateIndex: index

                    width: todoTasksListView.width
                    height: Theme.rowHeight

                    MouseArea {
                        id: itemMA
                        anchors.fill: parent
                        hoverEnabled: true
                    }

                    StyledText {
                        id: todoDescriptionText
                        objectName: "todoDescriptionText"
                        anchors.left: parent.left
                        anchors.leftMargin: 10
                        anchors.right: dotsMenu.left
                        anchors.rightMargin: 15
                        anchors.verticalCenter: parent.verticalCenter
                        text: model.description
                        font.family: Theme.fontMedium
                        color: uiColors.labelActiveForeground
                        elide: Text.ElideMiddle
                    }

                    StyledTooltip {
                        objectName: "todoDescriptionTooltip"
                        text: model.description
                        delay: Qt.styleHints.mousePressAndHoldInterval
                        visible: todoDescriptionText.truncated && itemMA.containsMouse
                    }

                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 1
                        color: uiColors.panelDarkerColor
                        visible: index !== todoTasksListView.count - 1
                    }

                    DotsButton {
                        id: dotsMenu
                        objectName: "dotsMenu"
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        hovered: itemMA.containsMouse || dotsClickMenu.isOpened

                        onDotsClicked: dotsClickMenu.openPopup()

                        ListModel {
                            id: todoActionsModel
                            ListElement { caption: qsTr("Start"); isenabled: true }
                            ListElement { caption: qsTr("Remove"); isenabled: true }
                            ListElement { caption: qsTr("Mark done"); isenabled: true }
                        }

                        // A running task cannot be replaced, so it cannot be started either.
                        function updateStartAvailability() {
                            todoActionsModel.setProperty(0, "isenabled", !taskModel.inProgress);
                        }

                        Connections {
                            target: taskModel
                            function onInProgressChanged() {
                                console.debug("task in progress changed");
                                dotsMenu.updateStartAvailability();
                            }
                        }

                        DropdownHost {
                            id: dotsClickMenu
                            objectName: "dotsClickMenu"
                            anchors.fill: parent
                            model: todoActionsModel
                            itemHeight: Theme.rowHeight
                            dropDownWidth: 130
                            globalParent: tasksListTab
                            withRelativePosition: true

                            Component.onCompleted: {
                                dotsMenu.updateStartAvailability();
                                selectedIndex = -1;
                            }

                            onComboItemSelected: {
                                // A menu, not a choice: no row stays marked for the next opening.
                                selectedIndex = -1;
                                var row = delegateWrapper.delegateIndex;
                                switch (index) {
                                case 0:
                                    if (tasksList.startTask(row)) {
                                        tasksListTab.todoTaskStarted();
                                    }
                                    break;
                                case 1:
                                    tasksList.removeTask(row);
                                    break;
                                case 2:
                                    tasksList.markDone(row);
                                    break;
                                }
                            }
                        }
                    }
                }
            }

            TaskListScrollbar {
                id: todoTasksScrollbar
                flickable: todoTasksListView
            }
        }
    }
}
