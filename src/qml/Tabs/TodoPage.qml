import QtQuick 2.15
import Tamarune 1.0
import "../Controls"

// The TODO entries: an input that adds one, and a menu on each row to start, remove or finish it.
Item {
    id: todoPage

    // The item the rows' menu is laid over.
    property Item popupParent: todoPage

    // An entry became the timer's task.
    signal taskStarted()

    // Coming back to a half-typed entry puts the cursor where typing goes on; an empty input
    // keeps showing its hint instead.
    function focusInputIfNeeded() {
        if (todoTaskInput.text.trim().length > 0) {
            todoTaskInput.forceActiveFocus();
            todoTaskInput.cursorPosition = todoTaskInput.text.length;
        }
    }

    function addFromInput() {
        // The model decides what an acceptable description is; the input is emptied either way.
        tasksList.addTodoTask(todoTaskInput.text);
        todoTaskInput.text = "";
    }

    function runAction(action, row) {
        switch (action) {
        case "start":
            if (tasksList.startTask(row)) {
                todoPage.taskStarted();
            }
            break;
        case "remove":
            tasksList.removeTask(row);
            break;
        case "markDone":
            tasksList.markDone(row);
            break;
        default:
            console.warn("Unknown task action " + action);
        }
    }

    function menuEntry(action) {
        for (var i = 0; i < rowActions.count; ++i) {
            if (rowActions.get(i).action === action) {
                return rowActions.get(i);
            }
        }
        return null;
    }

    Item {
        id: inputHeader
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 70

        Rectangle {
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
                    todoPage.addFromInput();
                }
                Keys.onEnterPressed: {
                    event.accepted = true;
                    todoPage.addFromInput();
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
                onClicked: todoPage.addFromInput()
            }
        }
    }

    TaskListView {
        id: todoTasksListView
        objectName: "todoTasksListView"
        anchors.top: inputHeader.bottom
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        delegate: TaskRow {
            id: todoRow

            readonly property int rowIndex: index

            width: todoTasksListView.width
            description: model.description
            showSeparator: index !== todoTasksListView.count - 1
            hasMenu: true
            menuOpened: rowMenu.isOpened && rowMenu.row === todoRow
            onMenuRequested: {
                rowMenu.row = todoRow;
                rowMenu.trigger = todoRow.menuButton;
                rowMenu.openPopup();
            }
        }
    }

    TaskListScrollbar {
        flickable: todoTasksListView
    }

    // The actions go by name: the menu's order is the rows' business alone.
    ListModel {
        id: rowActions
        ListElement { action: "start"; caption: qsTr("Start"); isenabled: true }
        ListElement { action: "remove"; caption: qsTr("Remove"); isenabled: true }
        ListElement { action: "markDone"; caption: qsTr("Mark done"); isenabled: true }
    }

    // A running task cannot be replaced, so no entry can be started while one runs.
    Binding {
        target: todoPage.menuEntry("start")
        property: "isenabled"
        value: !taskModel.inProgress
    }

    // One menu for all rows, docked at the dots of the row that opened it.
    DropdownHost {
        id: rowMenu
        objectName: "dotsClickMenu"

        // Cleared when that row's delegate goes, and its menu with it: it could only act on
        // whichever task took the row's place.
        property Item row: null

        model: rowActions
        itemHeight: Theme.rowHeight
        dropDownWidth: 130
        globalParent: todoPage.popupParent
        withRelativePosition: true
        // A menu, not a choice: no entry stays marked for the next opening.
        voidSelection: true

        onRowChanged: {
            if (!row && popup) {
                popup.closePopup();
            }
        }
        onComboItemSelected: {
            if (row) {
                todoPage.runAction(rowActions.get(index).action, row.rowIndex);
            }
        }
    }
}
