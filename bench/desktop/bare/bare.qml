import QtQuick 2.15
import QtQuick.Controls 2.15

ApplicationWindow {
    width: 400
    height: 420
    visible: true
    title: "Bare"

    property int ticks: 0

    Label {
        anchors.centerIn: parent
        text: ticks
    }
    MouseArea {
        anchors.fill: parent
        onClicked: tick.start()
    }
    Timer {
        id: tick
        interval: 1000
        repeat: true
        onTriggered: ticks += 1
    }
}
