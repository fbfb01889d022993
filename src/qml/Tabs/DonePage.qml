import QtQuick 2.15
import Tamarune 1.0
import "../Controls"

// The tasks done in a chosen range of days, the range kept in the settings.
Item {
    id: donePage

    // The item the date filter's list is laid over.
    property Item popupParent: donePage

    Item {
        id: filterHeader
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
            globalParent: donePage.popupParent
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
        id: doneTasksListView
        objectName: "doneTasksListView"
        anchors.top: filterHeader.bottom
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        delegate: TaskRow {
            id: doneRow

            readonly property int rowIndex: index

            width: doneTasksListView.width
            duration: model.duration
            description: model.description
            showSeparator: index !== doneTasksListView.count - 1
            hasMenu: true
            showDuration: true
            menuOpened: rowMenu.isOpened && rowMenu.row === doneRow
            onMenuRequested: {
                rowMenu.row = doneRow;
                rowMenu.trigger = doneRow.menuButton;
                rowMenu.openPopup();
            }
        }
    }

    TaskListScrollbar {
        flickable: doneTasksListView
    }

    // An accidental run ("00:00 Task started at …") can go: from tasks.json and the journal.
    ListModel {
        id: doneRowActions
        ListElement { action: "remove"; caption: qsTr("Remove"); isenabled: true }
    }

    // One menu for all rows, docked at the dots of the row that opened it.
    DropdownHost {
        id: rowMenu
        objectName: "doneRowMenu"

        // Cleared when that row's delegate goes: the menu could only act on whichever record
        // took the row's place.
        property Item row: null

        model: doneRowActions
        itemHeight: Theme.rowHeight
        dropDownWidth: 130
        globalParent: donePage.popupParent
        withRelativePosition: true
        voidSelection: true

        onRowChanged: {
            if (!row && popup) {
                popup.closePopup();
            }
        }
        onComboItemSelected: {
            if (row) {
                tasksList.removeDoneTask(row.rowIndex);
            }
        }
    }

    Item {
        objectName: "noTasksHost"
        anchors.fill: parent
        visible: doneTasksListView.count === 0
        enabled: visible

        StyledText {
            anchors.centerIn: parent
            isActive: false
            text: Theme.i18n + qsTr("Nothing found")
        }
    }
}
