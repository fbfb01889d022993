import QtQuick 2.15

Rectangle {
    id: tab

    property string imageSourceSelected
    property string imageSourceNormal
    property int imageSize: 50
    property color hoverColor: uiColors.tabHoverColor
    property color inactiveColor: "transparent"
    property bool selected: false

    signal tabSelected()

    // Tab from here leads into the page; a text field reached that way has its text selected, so
    // typing replaces it, as between the page's own fields.
    function focusNeighbour(forward) {
        var next = nextItemInFocusChain(forward);
        if (!next) {
            return;
        }
        next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
        if (typeof next.selectAll === "function") {
            next.selectAll();
        }
    }

    width: parent ? parent.width : 0
    height: width
    color: tabMA.containsMouse ? hoverColor : inactiveColor
    // Taken from the keyboard only: a click opens the page and leaves the focus to it.
    activeFocusOnTab: true

    // Once per press: the page takes the focus, and a held key must not act on it too.
    Keys.onPressed: {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true;
            if (!event.isAutoRepeat) {
                tabSelected();
            }
        }
    }
    Keys.onTabPressed: focusNeighbour(true)
    Keys.onBacktabPressed: focusNeighbour(false)

    Image {
        anchors.centerIn: parent
        width: tab.imageSize
        height: tab.imageSize
        sourceSize.width: tab.imageSize
        sourceSize.height: tab.imageSize
        source: tab.selected ? tab.imageSourceSelected : tab.imageSourceNormal
    }

    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: 2
        radius: 4
        color: "transparent"
        border.color: uiColors.blueColor
        border.width: 2
        visible: tab.activeFocus
    }

    MouseArea {
        id: tabMA
        anchors.fill: parent
        hoverEnabled: true
        onClicked: tab.tabSelected()
    }
}
