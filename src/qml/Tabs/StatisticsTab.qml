import QtQuick 2.15
import Tamarune 1.0
import "../Controls"

// What the journal of runs adds up to: focused time today and this week, the last fourteen days
// as bars, this week's five most focused tasks and the streak of days with a finished run. The
// figures come from the journal's own thread and arrive while the page shows.
Item {
    id: statisticsTab

    function activateTab(focusReason) {
        statistics.refresh();
        if (focusReason === Qt.ShortcutFocusReason || focusReason === Qt.TabFocusReason) {
            exportButton.forceActiveFocus(focusReason);
        }
    }

    // One figure under its caption.
    component Figure: Column {
        property alias caption: captionText.text
        property alias value: valueText.text

        spacing: 2
        Accessible.role: Accessible.StaticText
        Accessible.name: caption + " " + value

        StyledText {
            id: captionText
            isActive: false
            font.pixelSize: 12
        }

        StyledText {
            id: valueText
            font.family: Theme.fontMedium
            font.pixelSize: 16
        }
    }

    Column {
        anchors.fill: parent
        anchors.margins: 20
        anchors.topMargin: 14
        spacing: 12

        Row {
            spacing: 24

            Figure {
                objectName: "todayFigure"
                caption: Theme.i18n + qsTr("Today")
                value: statistics.todayText
            }

            Figure {
                objectName: "weekFigure"
                caption: Theme.i18n + qsTr("This week")
                value: statistics.weekText
            }

            Figure {
                objectName: "streakFigure"
                caption: Theme.i18n + qsTr("Streak")
                value: Theme.i18n + (statistics.streakDays === 1 ? qsTr("1 day") : qsTr("%1 days").arg(statistics.streakDays))
            }
        }

        Item {
            id: chart
            objectName: "dayChart"
            width: parent.width
            height: 110
            Accessible.role: Accessible.Chart
            Accessible.name: Theme.i18n + qsTr("Focused time of the last 14 days")

            Row {
                id: bars
                anchors.fill: parent
                spacing: 3

                Repeater {
                    id: dayBars
                    objectName: "dayBars"
                    model: statistics.days

                    Item {
                        width: (bars.width - bars.spacing * 13) / 14
                        height: bars.height
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.accessibleName

                        Rectangle {
                            objectName: "dayBar"
                            anchors.bottom: dayLabel.top
                            anchors.bottomMargin: 2
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: parent.width
                            // A day without focus still shows where its bar would stand.
                            height: Math.max(1, (parent.height - dayLabel.height - 2) * modelData.fraction)
                            radius: 2
                            color: modelData.isToday ? uiColors.blueColor : uiColors.labelInactiveForeground
                        }

                        StyledText {
                            id: dayLabel
                            anchors.bottom: parent.bottom
                            anchors.horizontalCenter: parent.horizontalCenter
                            font.pixelSize: 10
                            isActive: modelData.isToday
                            text: modelData.label
                        }
                    }
                }
            }
        }

        StyledText {
            font.family: Theme.fontMedium
            text: Theme.i18n + qsTr("Most focused this week")
        }

        Column {
            width: parent.width
            spacing: 2

            Repeater {
                objectName: "topTasks"
                model: statistics.topTasks

                Row {
                    spacing: 10
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.duration + " " + modelData.description

                    StyledText {
                        width: 80
                        font.pixelSize: 12
                        isActive: false
                        text: modelData.duration
                    }

                    StyledText {
                        width: statisticsTab.width - 130
                        font.pixelSize: 12
                        elide: Text.ElideMiddle
                        text: modelData.description
                    }
                }
            }

            StyledText {
                visible: statistics.ready && statistics.topTasks.length === 0
                font.pixelSize: 12
                isActive: false
                text: Theme.i18n + qsTr("Nothing yet")
            }
        }

        StyledText {
            width: parent.width
            wrapMode: Text.WordWrap
            font.pixelSize: 11
            isActive: false
            text: Theme.i18n + qsTr("Days follow your local calendar: a run over midnight counts on the day it started.")
        }

        Row {
            spacing: 12

            StyledButton {
                id: exportButton
                objectName: "exportCsvButton"
                width: 120
                height: 32
                text: Theme.i18n + qsTr("Export CSV…")
                Accessible.name: text
                onClicked: tamaruneApp.chooseJournalExport()
            }

            StyledText {
                objectName: "exportMessage"
                anchors.verticalCenter: parent.verticalCenter
                width: statisticsTab.width - 172
                elide: Text.ElideMiddle
                font.pixelSize: 11
                isActive: false
                text: statistics.exportMessage
            }
        }
    }
}
