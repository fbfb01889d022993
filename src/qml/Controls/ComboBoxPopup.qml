import QtQuick 2.15
import Tamarune 1.0
import "../Common.js" as Common

// A compact combo box: the selected caption and an arrow, opening a list over globalParent.
Item {
    id: comboBox

    property Item globalParent
    property var model
    property var popup: undefined
    property color highlightedItemColor: uiColors.comboboxSelectedItemBackground
    property bool hasLastItemAction: false
    property string lastActionText: ""
    property int itemHeight: height
    property int maxCount: 5
    property bool voidSelection: false
    property bool isOpened: false
    property bool dockLeft: false
    property int dockLeftMargin: 0
    property int dockTopMargin: 0
    property int selectedIndex: 0
    property int dropDownWidth: 200
    property bool withRelativePosition: false
    property bool showHeader: true
    property bool isBelow: true
    property int headerHeight: height
    property color arrowForeground: uiColors.blueColor
    property color arrowInactiveForeground: uiColors.labelInactiveForeground
    property color arrowDisabledForeground: uiColors.panelDarkColor
    property color selectedItemForeground: uiColors.labelActiveForeground
    readonly property alias hovered: headerMA.containsMouse

    signal comboItemSelected(int index)
    signal lastItemActionInvoked()

    function openPopup() {
        if (isOpened) {
            return;
        }
        if (voidSelection) {
            selectedIndex = -1;
        }

        var corner = mapToItem(globalParent, dockLeft ? 0 : width, isBelow ? height : 0);
        var top = mapToItem(globalParent, 0, 0);
        Common.launchDialog("Controls/DropdownPopup.qml", globalParent, {
            model: model,
            highlightedItemColor: highlightedItemColor,
            hasLastItemAction: hasLastItemAction,
            lastActionText: lastActionText,
            itemHeight: itemHeight,
            selectedIndex: selectedIndex,
            dropDownWidth: dropDownWidth,
            maxCount: maxCount,
            isBelow: isBelow,
            withRelativePosition: withRelativePosition,
            // Docked right, the list's right edge meets the combo box's right edge.
            leftPadding: dockLeft ? corner.x + dockLeftMargin : corner.x - dropDownWidth,
            topPadding: corner.y + dockTopMargin,
            // Opening upwards, the list ends where the combo box begins.
            bottomPadding: globalParent.height - top.y
        }, function (object) {
            isOpened = true;
            object.comboItemSelected.connect(onItemSelected);
            object.lastItemActionInvoked.connect(lastItemActionInvoked);
            object.popupDismissed.connect(onPopupDismissed);
            popup = object;
        });
    }

    function onPopupDismissed() {
        popup = undefined;
        isOpened = false;
    }

    function onItemSelected(index) {
        selectedIndex = index;
        comboItemSelected(index);
    }

    implicitWidth: selectedText.implicitWidth + header.spacing + arrowBox.width
    implicitHeight: selectedText.implicitHeight

    // A list left behind by its combo box could only report to nobody.
    Component.onDestruction: {
        if (popup) {
            popup.comboItemSelected.disconnect(onItemSelected);
            popup.lastItemActionInvoked.disconnect(lastItemActionInvoked);
            popup.popupDismissed.disconnect(onPopupDismissed);
            popup.closePopup();
        }
    }

    Row {
        id: header
        height: comboBox.headerHeight
        spacing: 5

        StyledText {
            id: selectedText
            objectName: "selectedText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(comboBox.width - header.spacing - arrowBox.width, 0))
            font.family: Theme.fontMedium
            font.pixelSize: 14
            elide: Text.ElideRight
            color: comboBox.selectedItemForeground
            text: {
                var m = comboBox.model;
                if (!comboBox.showHeader || !m || comboBox.selectedIndex < 0 || comboBox.selectedIndex >= m.count) {
                    return "";
                }
                return Theme.i18n + m.get(comboBox.selectedIndex).caption;
            }
        }

        Item {
            id: arrowBox
            width: 20
            height: parent.height

            TriangleElement {
                id: arrow
                objectName: "arrow"
                anchors.centerIn: parent
                width: parent.width * 0.6
                height: width / 2
                isFlipped: !comboBox.isOpened
                color: {
                    if (!comboBox.enabled) {
                        return comboBox.arrowDisabledForeground;
                    }
                    return comboBox.hovered || comboBox.isOpened ? comboBox.arrowForeground : comboBox.arrowInactiveForeground;
                }
            }
        }
    }

    MouseArea {
        id: headerMA
        anchors.fill: header
        hoverEnabled: true
        onClicked: comboBox.openPopup()
    }
}
