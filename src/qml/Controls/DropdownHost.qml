import QtQuick 2.15
import "../Common.js" as Common

// Opens a list over globalParent for an owner that draws its own trigger; it shows nothing itself.
Item {
    id: host

    property Item globalParent
    // Where the list docks. One host can serve many triggers (a menu shared by the rows of a
    // list) when its owner points this at the one that was clicked before opening.
    property Item trigger: host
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

    signal comboItemSelected(int index)
    signal lastItemActionInvoked()

    function openPopup() {
        if (isOpened) {
            return;
        }
        if (voidSelection) {
            selectedIndex = -1;
        }

        var corner = trigger.mapToItem(globalParent, dockLeft ? 0 : trigger.width, trigger.height);
        // Near the bottom of the page the list opens upwards, ending at the host's top.
        var popupHeight = (model ? model.count : 0) * itemHeight + 10;
        var below = corner.y + dockTopMargin + popupHeight < globalParent.height;
        Common.launchDialog("Controls/DropdownPopup.qml", globalParent, {
            model: model,
            highlightedItemColor: highlightedItemColor,
            hasLastItemAction: hasLastItemAction,
            lastActionText: lastActionText,
            itemHeight: itemHeight,
            selectedIndex: selectedIndex,
            dropDownWidth: dropDownWidth,
            maxCount: maxCount,
            isBelow: below,
            withRelativePosition: withRelativePosition,
            leftPadding: dockLeft ? corner.x + dockLeftMargin : corner.x - dropDownWidth,
            topPadding: corner.y + dockTopMargin,
            bottomPadding: globalParent.height - corner.y + trigger.height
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

    // A menu left behind by its row could only report to nobody.
    Component.onDestruction: {
        if (popup) {
            popup.comboItemSelected.disconnect(onItemSelected);
            popup.lastItemActionInvoked.disconnect(lastItemActionInvoked);
            popup.popupDismissed.disconnect(onPopupDismissed);
            popup.closePopup();
        }
    }
}
