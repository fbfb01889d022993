import QtQuick 2.15
import QtTest 1.15
import "qrc:/Common.js" as Common

Item {
    id: root
    width: 500
    height: 400


    // Stands in for the main window: counts open dialogs the way the window does.
    Item {
        id: host
        anchors.fill: parent

        property int dialogCount: 0

        function onDialogCreated(name) {
            host.dialogCount += 1;
        }

        function onDialogClosed() {
            host.dialogCount -= 1;
        }

        MouseArea {
            id: pageBelow
            anchors.fill: parent
            property int clicks: 0
            onClicked: clicks += 1
        }

        TextInput {
            id: pageInput
            width: 100
            height: 20
        }
    }

    SignalSpy {
        id: upgradeSpy
        target: tamaruneApp
        signalName: "upgradeInitiated"
    }

    SignalSpy {
        id: upgradeFailedSpy
        target: tamaruneApp
        signalName: "upgradeFailed"
    }

    TestCase {
        name: "Dialogs"
        when: windowShown

        property var dialog: null

        function launch(name, options) {
            var launched = null;
            Common.launchDialog(name, host, options || {}, function (object) { launched = object; });
            verify(launched !== null, "launched " + name);
            return launched;
        }

        function init() {
            upgradeSpy.clear();
            upgradeFailedSpy.clear();
            pageBelow.clicks = 0;
            host.dialogCount = 0;
        }

        function cleanup() {
            if (dialog !== null) {
                dialog.closePopup();
                dialog = null;
            }
            tryCompare(host, "dialogCount", 0);
        }

        function test_closing_data() {
            return [
                { tag: "install dialog, Escape", file: "Dialogs/InstallUpdateDialog.qml", button: "" },
                { tag: "install dialog, Later", file: "Dialogs/InstallUpdateDialog.qml", button: "laterButton" },
                { tag: "update window, Escape", file: "Dialogs/UpdateWindow.qml", button: "" },
                { tag: "update window, Close", file: "Dialogs/UpdateWindow.qml", button: "closeButton" },
            ];
        }

        function test_closing(data) {
            // The page below had the keyboard; the dialog must take it over or Escape goes astray.
            pageInput.forceActiveFocus();
            var childrenBefore = host.children.length;
            var opened = launch(data.file, { updateUrl: "https://example.org/tamarune" });
            if (typeof opened.show === "function") {
                opened.show();
            }
            compare(host.dialogCount, 1);
            verify(opened.activeFocus);

            if (data.button === "") {
                keyClick(Qt.Key_Escape);
            } else {
                mouseClick(findChild(opened, data.button));
            }
            tryCompare(host, "dialogCount", 0);
            tryVerify(function () { return host.children.length === childrenBefore; });
            compare(pageBelow.clicks, 0);
            compare(upgradeSpy.count, 0);
        }

        // No update is ready here, so the program is asked to upgrade and stays open.
        function test_upgradeAsksForTheUpgradeAndCloses() {
            dialog = launch("Dialogs/InstallUpdateDialog.qml");
            var upgradeButton = findChild(dialog, "upgradeButton");
            compare(upgradeButton.text, "Upgrade");
            mouseClick(upgradeButton);
            compare(upgradeFailedSpy.count, 1);
            compare(upgradeSpy.count, 0);
            tryCompare(host, "dialogCount", 0);
        }

        function test_updateWindowShowsTheLink() {
            dialog = launch("Dialogs/UpdateWindow.qml", { updateUrl: "https://example.org/tamarune/2.0" });
            dialog.show();
            compare(findChild(dialog, "updateLink").text, "https://example.org/tamarune/2.0");
            compare(findChild(dialog, "closeButton").text, "Close");
        }

        function test_clickOutsideThePanelReachesNothingBelow() {
            dialog = launch("Dialogs/InstallUpdateDialog.qml");
            var outsideSpy = createTemporaryObject(signalSpyComponent, root, { target: dialog, signalName: "clickedOutside" });
            mouseClick(dialog, 5, 5);
            mouseDoubleClickSequence(dialog, root.width - 5, root.height - 5);
            var panel = findChild(dialog, "dialogWindow");
            mouseClick(panel, 5, panel.height - 5);

            compare(pageBelow.clicks, 0);
            compare(outsideSpy.count, 3);
            compare(host.dialogCount, 1);
        }

        function test_dragStopsTenPixelsFromTheEdges_data() {
            return [
                { tag: "from the panel to the top left", fromPanel: true, dx: -400, dy: -400, corner: "topLeft" },
                { tag: "from the panel to the bottom right", fromPanel: true, dx: 400, dy: 400, corner: "bottomRight" },
                { tag: "from outside the panel to the top left", fromPanel: false, dx: -400, dy: -400, corner: "topLeft" },
                { tag: "a short way", fromPanel: true, dx: 30, dy: -20, corner: "" },
            ];
        }

        function test_dragStopsTenPixelsFromTheEdges(data) {
            dialog = launch("Dialogs/InstallUpdateDialog.qml");
            var panel = findChild(dialog, "dialogWindow");
            var startX = panel.x;
            var startY = panel.y;
            var x = data.fromPanel ? panel.x + 40 : 30;
            var y = data.fromPanel ? panel.y + 10 : 30;

            mousePress(dialog, x, y);
            var steps = 10;
            for (var i = 1; i <= steps; ++i) {
                mouseMove(dialog, x + data.dx * i / steps, y + data.dy * i / steps, -1, Qt.LeftButton);
            }
            mouseRelease(dialog, x + data.dx, y + data.dy);

            if (data.corner === "topLeft") {
                compare(panel.x, 10);
                compare(panel.y, 10);
            } else if (data.corner === "bottomRight") {
                compare(panel.x, dialog.width - 10 - panel.width);
                compare(panel.y, dialog.height - 10 - panel.height);
            } else {
                compare(panel.x, startX + data.dx);
                compare(panel.y, startY + data.dy);
            }
            compare(pageBelow.clicks, 0);
        }

        function test_thePanelGlowsWithEitherRenderer_data() {
            return [
                { tag: "shader effect", shaderEffects: true, glow: "shaderGlow" },
                { tag: "software renderer", shaderEffects: false, glow: "ringGlow" },
            ];
        }

        function test_thePanelGlowsWithEitherRenderer(data) {
            dialog = launch("Dialogs/InstallUpdateDialog.qml", { shaderEffects: data.shaderEffects });
            compare(findChild(dialog, "dialogGlow").item.objectName, data.glow);
            tryCompare(dialog, "opacity", 1);
            var panel = findChild(dialog, "dialogWindow");
            var below = panel.mapToItem(root, panel.width / 2, panel.height);
            var image = grabImage(root);
            // Just below the panel the glow shows; further away only the page behind does.
            verify(!Qt.colorEqual(image.pixel(below.x, below.y + 2), image.pixel(below.x, below.y + 30)),
                   "a glow below the panel");
        }

        function test_aFixedDialogDoesNotMove() {
            dialog = launch("Dialogs/InstallUpdateDialog.qml", { canMove: false });
            var panel = findChild(dialog, "dialogWindow");
            var startX = panel.x;
            mousePress(dialog, 30, 30);
            mouseMove(dialog, 200, 200, -1, Qt.LeftButton);
            mouseRelease(dialog, 200, 200);
            compare(panel.x, startX);
        }
    }

    Component {
        id: signalSpyComponent
        SignalSpy {}
    }
}
