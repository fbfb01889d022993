import QtQuick 2.15
import Tamarune 1.0

// A list of the filtered tasks, its rows fading in and out.
ListView {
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
