import QtQuick 2.15
import Tamarune 1.0

// A list laid over the whole page that holds its owner; it lives only while open.
FocusScope {
    id: root

    property alias model: dropDownItems.model
    property alias selectedIndex: dropDownItems.currentIndex
    property color highlightedItemColor: uiColors.comboboxSelectedItemBackground
    property bool hasLastItemAction: false
    property string lastActionText: ""
    property int itemHeight: Theme.rowHeight
    property int maxCount: 5
    property bool isBelow: true
    property bool withRelativePosition: false
    property real topPadding: 0
    property real bottomPadding: 0
    property real leftPadding: 0
    property real dropDownWidth: 200
    readonly property alias count: dropDownItems.count
    readonly property int itemsCount: count + (hasLastItemAction ? 1 : 0)
    readonly property real dropDownHeight: (itemHeight + 1) * Math.min(itemsCount, maxCount) + 10

    property bool closing: false

    signal comboItemSelected(int index)
    signal lastItemActionInvoked()
    signal popupDismissed()

    function closePopup() {
        if (!closing) {
            closing = true;
            root.destroy();
        }
    }

    anchors.fill: parent

    Keys.onEscapePressed: closePopup()

    // Everything outside the list belongs to the popup while it is open: the page beneath
    // neither scrolls nor reacts to clicks.
    MouseArea {
        anchors.fill: parent
        propagateComposedEvents: false
        preventStealing: true
        onClicked: root.closePopup()
        onDoubleClicked: root.closePopup()
        onWheel: wheel.accepted = true
    }

    Rectangle {
        id: dropDown
        objectName: "dropDown"
        width: root.dropDownWidth
        height: 0
        visible: false
        color: uiColors.blueColor
        radius: 5
        clip: true
        focus: true
        anchors.left: parent.left
        anchors.leftMargin: root.leftPadding
        anchors.top: root.isBelow ? parent.top : undefined
        anchors.topMargin: root.topPadding
        anchors.bottom: root.isBelow ? undefined : parent.bottom
        anchors.bottomMargin: root.bottomPadding

        // The frame around the rows is part of the list: a click there is not a click outside.
        MouseArea {
            anchors.fill: parent
        }

        Rectangle {
            anchors.fill: parent
            anchors.leftMargin: 1
            anchors.topMargin: 5
            anchors.bottomMargin: 5
            anchors.rightMargin: scrollbar.visible ? 14 : 1
            color: uiColors.comboboxSeparatorColor

            ListView {
                id: dropDownItems
                objectName: "dropDownItems"
                anchors.fill: parent
                clip: true
                // Every row is one pixel taller than its face, so the separators between rows
                // take no extra room and the list fits its frame exactly.
                spacing: 0
                boundsBehavior: Flickable.StopAtBounds

                delegate: Item {
                    id: row
                    objectName: "dropDownItem"
                    width: dropDownItems.width
                    height: root.itemHeight + 1
                    enabled: model.isenabled

                    readonly property bool isCurrent: index === dropDownItems.currentIndex

                    Rectangle {
                        width: parent.width
                        height: root.itemHeight
                        color: row.enabled && rowMA.containsMouse ? root.highlightedItemColor : dropDown.color
                    }

                    StyledText {
                        objectName: "caption"
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.verticalCenterOffset: -1
                        width: parent.width - x
                        elide: Text.ElideRight
                        text: Theme.i18n + model.caption
                        font.family: rowMA.containsMouse ? Theme.fontBold : Theme.fontRegular
                        color: {
                            if (row.isCurrent || !row.enabled) {
                                return uiColors.comboboxSelectedItemForeground;
                            }
                            return rowMA.containsMouse ? uiColors.whiteColor : uiColors.comboboxItemForeground;
                        }
                    }

                    MouseArea {
                        id: rowMA
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            if (!row.isCurrent) {
                                dropDownItems.currentIndex = index;
                                root.comboItemSelected(index);
                            }
                            root.closePopup();
                        }
                    }
                }

                footer: Item {
                    objectName: "lastItem"
                    width: dropDownItems.width
                    height: root.hasLastItemAction ? root.itemHeight + 1 : 0
                    visible: root.hasLastItemAction

                    Rectangle {
                        width: parent.width
                        height: root.itemHeight
                        color: lastMA.containsMouse ? root.highlightedItemColor : dropDown.color
                    }

                    StyledText {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.verticalCenterOffset: -1
                        width: parent.width - x
                        elide: Text.ElideRight
                        text: root.lastActionText
                        color: lastMA.containsMouse ? uiColors.whiteColor : uiColors.labelActiveForeground
                    }

                    MouseArea {
                        id: lastMA
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            root.lastItemActionInvoked();
                            root.closePopup();
                        }
                    }
                }
            }

            CustomScrollbar {
                id: scrollbar
                objectName: "dropDownScrollbar"
                flickable: dropDownItems
                anchors.rightMargin: -12
                canShow: root.itemsCount > root.maxCount
                sameColor: true
                handleColor: uiColors.blueColor
            }
        }
    }

    states: State {
        name: "dropDown"
        PropertyChanges {
            target: dropDown
            visible: true
            height: root.dropDownHeight
        }
    }

    transitions: Transition {
        to: "dropDown"
        NumberAnimation {
            target: dropDown
            property: "height"
            duration: 400
            easing.type: Easing.OutExpo
        }
    }

    Component.onCompleted: {
        forceActiveFocus();
        // The frame is still folded here, so measure where it will end.
        if (withRelativePosition && isBelow && topPadding + dropDownHeight > height) {
            isBelow = false;
        }
        state = "dropDown";
    }

    Component.onDestruction: popupDismissed()
}
