import QtQuick 2.15
import QtTest 1.15
import "qrc:/Tabs"

Item {
    id: root
    width: 449
    height: 500

    Component {
        id: statisticsComponent
        StatisticsTab {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "StatisticsTab"
        when: windowShown

        function run(minutes, description, finish) {
            taskModel.hours = 0;
            taskModel.minutes = minutes;
            taskModel.seconds = 0;
            taskModel.taskDescription = description;
            verify(taskModel.start());
            if (finish) {
                testClock.advance(minutes * 60000 + 1000);
            } else {
                testClock.advance(minutes * 30000);
                taskModel.stop();
            }
        }

        // The runs reach the journal on its thread, and the page asks it on its first visit.
        function test_showsTheJournalsFigures() {
            run(2, "Write the report", true);
            run(1, "Write the report", true);
            run(4, "Read, then \"write\"", false);
            var page = createTemporaryObject(statisticsComponent, root);
            verify(page);
            page.activateTab(Qt.ShortcutFocusReason);
            tryVerify(function () { return statistics.ready && statistics.todayText === "5 min"; });

            compare(findChild(page, "todayFigure").value, "5 min");
            compare(findChild(page, "weekFigure").value, "5 min");
            compare(findChild(page, "streakFigure").value, "1 day");
            compare(statistics.topTasks.length, 2);
            compare(statistics.topTasks[0].description, "Write the report");
            compare(statistics.topTasks[0].duration, "3 min");

            var bars = findChild(page, "dayBars");
            compare(bars.count, 14);
            // Today is the only day with focus: its bar is the tallest there can be.
            var today = bars.itemAt(13);
            verify(today.children[0].height > bars.itemAt(12).children[0].height * 10);
            verify(today.Accessible.name.indexOf("5 min") !== -1);

            // The keyboard brought the page: the focus sits on the one control, which has a name.
            var button = findChild(page, "exportCsvButton");
            verify(button.activeFocus);
            compare(button.Accessible.name, "Export CSV…");

            // A run recorded while the page shows updates it.
            run(1, "Another", true);
            tryCompare(statistics, "todayText", "6 min");
        }
    }
}
