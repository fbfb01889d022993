import QtQuick 2.15
import QtTest 1.15
import "qrc:/Common.js" as Common

Item {
    id: root
    width: 400
    height: 420


    Item { id: panel; width: 100; height: 80 }

    TestCase {
        name: "Common"
        when: windowShown

        function test_launchDialogWithAMissingFile() {
            var created = false;
            ignoreWarning(/^Component Error: .*NoSuchDialog\.qml/);
            var before = root.children.length;
            Common.launchDialog("Dialogs/NoSuchDialog.qml", root, {}, function () { created = true; });
            compare(created, false);
            compare(root.children.length, before);
        }

        function test_isInComponent_data() {
            return [
                { tag: "inside", point: Qt.point(50, 40), inside: true },
                { tag: "on the corner", point: Qt.point(100, 80), inside: true },
                { tag: "left of it", point: Qt.point(-1, 40), inside: false },
                { tag: "below it", point: Qt.point(50, 81), inside: false },
            ];
        }

        function test_isInComponent(data) {
            compare(Common.isInComponent(data.point, panel), data.inside);
        }

        function test_movePopupKeepsTenPixelsFromEveryEdge_data() {
            return [
                { tag: "towards the top left", dx: -500, dy: -500, x: 10, y: 10 },
                { tag: "towards the bottom right", dx: 500, dy: 500, x: root.width - 10 - 100, y: root.height - 10 - 80 },
                { tag: "a small step", dx: 7, dy: -3, x: 57, y: 47 },
            ];
        }

        function test_movePopupKeepsTenPixelsFromEveryEdge(data) {
            panel.x = 50;
            panel.y = 50;
            var next = Common.movePopupInsideComponent(root, panel, { x: 200 + data.dx, y: 200 + data.dy }, 200, 200);
            compare(panel.x, data.x);
            compare(panel.y, data.y);
            compare(next[0], 200 + data.dx);
            compare(next[1], 200 + data.dy);
        }
    }
}
