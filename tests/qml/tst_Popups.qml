import QtQuick 2.15
import QtTest 1.15
import Tamarune 1.0
import "qrc:/Controls"

// The page the popups are laid over.
Item {
    id: page
    width: 400
    height: 420


    property int wheelsOnPage: 0
    property int clicksOnPage: 0

    MouseArea {
        anchors.fill: parent
        onWheel: ++page.wheelsOnPage
        onClicked: ++page.clicksOnPage
    }

    ListModel { id: items }

    Component {
        id: comboComponent
        ComboBoxPopup {
            x: 250
            y: 20
            height: 30
            globalParent: page
            model: items
        }
    }

    Component {
        id: hostComponent
        DropdownHost {
            width: 20
            height: 30
            globalParent: page
            model: items
        }
    }

    SignalSpy { id: selectedSpy; signalName: "comboItemSelected" }
    SignalSpy { id: lastActionSpy; signalName: "lastItemActionInvoked" }

    TestCase {
        name: "Popups"
        when: windowShown

        function fillModel(count, disabledRow) {
            items.clear();
            for (var i = 0; i < count; ++i) {
                items.append({ caption: "Item " + i, isenabled: i !== disabledRow });
            }
        }

        function init() {
            fillModel(3, -1);
            selectedSpy.clear();
            lastActionSpy.clear();
            page.wheelsOnPage = 0;
            page.clicksOnPage = 0;
            mouseMove(page, 1, 1);
            // The list of the last test goes with its owner, a moment later.
            tryVerify(function () { return findChild(page, "dropDown") === null; });
        }

        function frameOf(popup) {
            return findChild(popup, "dropDown");
        }

        function listOf(popup) {
            return findChild(popup, "dropDownItems");
        }

        // Opens the owner's list and waits for it to unfold.
        function open(owner) {
            selectedSpy.target = owner;
            lastActionSpy.target = owner;
            owner.openPopup();
            verify(owner.isOpened);
            var popup = owner.popup;
            verify(popup);
            tryCompare(frameOf(popup), "height", popup.dropDownHeight);
            return popup;
        }

        function createCombo(properties) {
            var combo = createTemporaryObject(comboComponent, page, properties || {});
            verify(combo);
            return combo;
        }

        function verifyClosed(owner) {
            tryVerify(function () { return !owner.isOpened; });
            compare(owner.popup, undefined);
            tryVerify(function () { return findChild(page, "dropDown") === null; });
        }

        function test_height_data() {
            return [
                { tag: "three rows", count: 3, lastAction: false, height: 103, scrolls: false },
                { tag: "as many rows as fit", count: 5, lastAction: false, height: 165, scrolls: false },
                { tag: "seven rows", count: 7, lastAction: false, height: 165, scrolls: true },
                { tag: "three rows and an action", count: 3, lastAction: true, height: 134, scrolls: false },
                { tag: "five rows and an action", count: 5, lastAction: true, height: 165, scrolls: true },
            ];
        }

        function test_height(data) {
            fillModel(data.count, -1);
            var combo = createCombo({ hasLastItemAction: data.lastAction, lastActionText: "Add" });
            var popup = open(combo);
            compare(popup.dropDownHeight, data.height);
            compare(frameOf(popup).height, data.height);
            compare(findChild(popup, "dropDownScrollbar").visible, data.scrolls);
            var list = listOf(popup);
            if (data.scrolls) {
                verify(list.contentHeight > list.height);
            } else {
                // Everything shows, down to the last pixel of the last row.
                compare(list.contentHeight, list.height);
            }
            popup.closePopup();
            verifyClosed(combo);
        }

        function test_openingShowsTheSelectedRow_data() {
            return [
                { tag: "keeping the selection", voidSelection: false, current: 2 },
                { tag: "voiding the selection", voidSelection: true, current: -1 },
            ];
        }

        function test_openingShowsTheSelectedRow(data) {
            var combo = createCombo({ selectedIndex: 2, voidSelection: data.voidSelection });
            var popup = open(combo);
            compare(combo.selectedIndex, data.current);
            compare(popup.selectedIndex, data.current);
            compare(listOf(popup).currentIndex, data.current);
            compare(findChild(combo, "selectedText").text, data.current < 0 ? "" : "Item 2");
        }

        function test_rowsShowTheirCaptions() {
            var combo = createCombo({ selectedIndex: 1 });
            var list = listOf(open(combo));
            for (var i = 0; i < items.count; ++i) {
                var caption = findChild(list.itemAtIndex(i), "caption");
                compare(caption.text, "Item " + i);
                compare(caption.font.family, Theme.fontRegular);
            }
            // The captions are re-read when the language changes.
            Theme.i18n = " ";
            compare(findChild(list.itemAtIndex(0), "caption").text, " Item 0");
            Theme.i18n = "";
        }

        function test_clickingARow_data() {
            return [
                { tag: "another row", row: 0, emitted: [0], selected: 0 },
                { tag: "the last row", row: 2, selectedBefore: 1, emitted: [2], selected: 2 },
                { tag: "the current row", row: 2, emitted: [], selected: 2 },
            ];
        }

        function test_clickingARow(data) {
            var combo = createCombo({ selectedIndex: data.selectedBefore !== undefined ? data.selectedBefore : 2 });
            var popup = open(combo);
            mouseClick(listOf(popup).itemAtIndex(data.row));
            verifyClosed(combo);
            compare(selectedSpy.count, data.emitted.length);
            for (var i = 0; i < data.emitted.length; ++i) {
                compare(selectedSpy.signalArguments[i][0], data.emitted[i]);
            }
            compare(combo.selectedIndex, data.selected);
            compare(findChild(combo, "selectedText").text, "Item " + data.selected);
            compare(page.clicksOnPage, 0);
        }

        function test_aDisabledRowCannotBeChosen() {
            fillModel(3, 1);
            var combo = createCombo({ selectedIndex: 0 });
            var popup = open(combo);
            // A click is handled as it arrives: a closing list would already say so.
            mouseClick(listOf(popup).itemAtIndex(1));
            verify(!popup.closing);
            compare(selectedSpy.count, 0);
            compare(combo.selectedIndex, 0);
            compare(combo.popup, popup);
            mouseClick(listOf(popup).itemAtIndex(2));
            verifyClosed(combo);
            compare(selectedSpy.count, 1);
            compare(combo.selectedIndex, 2);
        }

        function test_lastItemAction() {
            var combo = createCombo({ hasLastItemAction: true, lastActionText: "Add" });
            var popup = open(combo);
            mouseClick(findChild(popup, "lastItem"));
            verifyClosed(combo);
            compare(lastActionSpy.count, 1);
            compare(selectedSpy.count, 0);
        }

        function test_closingWithoutChoosing_data() {
            return [
                { tag: "Escape", close: function (popup) { keyClick(Qt.Key_Escape); } },
                { tag: "a click beside the list", close: function (popup) { mouseClick(page, 10, 10); } },
                { tag: "a click below the list", close: function (popup) { mouseClick(page, 300, 400); } },
                { tag: "a double click", close: function (popup) { mouseDoubleClickSequence(page, 10, 300); } },
            ];
        }

        function test_closingWithoutChoosing(data) {
            var combo = createCombo({ selectedIndex: 1 });
            open(combo);
            data.close();
            verifyClosed(combo);
            compare(selectedSpy.count, 0);
            compare(combo.selectedIndex, 1);
            // The click that closed the list was not also a click on the page.
            compare(page.clicksOnPage, 0);
        }

        function test_theFrameAroundTheRowsIsNotOutside() {
            var combo = createCombo();
            var popup = open(combo);
            var frame = frameOf(popup);
            mouseClick(frame, frame.width / 2, 2);
            verify(!popup.closing);
            compare(combo.popup, popup);
        }

        function test_theOpenListKeepsTheWheelFromThePage() {
            mouseWheel(page, 10, 300, 0, 120);
            compare(page.wheelsOnPage, 1);
            var combo = createCombo();
            open(combo);
            mouseWheel(page, 10, 300, 0, 120);
            compare(page.wheelsOnPage, 1);
        }

        function test_hostPlacement_data() {
            return [
                { tag: "high on the page", y: 20, dockTopMargin: 0, below: true },
                { tag: "with a pixel to spare", y: 289, dockTopMargin: 0, below: true },
                { tag: "with just no room", y: 290, dockTopMargin: 0, below: false },
                { tag: "pushed down by its margin", y: 280, dockTopMargin: 10, below: false },
                { tag: "at the bottom", y: 385, dockTopMargin: 0, below: false },
            ];
        }

        // Three rows of 30 and 10 spare pixels: the list opens below a host whose bottom, plus
        // its margin, plus 100 stays above the page's bottom (420).
        function test_hostPlacement(data) {
            var host = createTemporaryObject(hostComponent, page, { x: 300, y: data.y, dockTopMargin: data.dockTopMargin });
            var popup = open(host);
            compare(popup.isBelow, data.below);
            var frame = frameOf(popup);
            var frameTop = frame.mapToItem(page, 0, 0).y;
            if (data.below) {
                compare(frameTop, host.y + host.height + data.dockTopMargin);
            } else {
                compare(frameTop + frame.height, host.y);
            }
            // The list's right edge meets the host's.
            compare(frame.mapToItem(page, 0, 0).x + frame.width, host.x + host.width);
        }

        function test_dockedLeft() {
            var host = createTemporaryObject(hostComponent, page, { x: 30, y: 40, dockLeft: true, dockLeftMargin: 6 });
            var frame = frameOf(open(host));
            compare(frame.mapToItem(page, 0, 0).x, 36);
        }

        function test_relativePositionTurnsAListUpwards_data() {
            return [
                { tag: "with room below", y: 20, below: true },
                { tag: "without room below", y: 300, below: false },
            ];
        }

        function test_relativePositionTurnsAListUpwards(data) {
            var combo = createCombo({ y: data.y, withRelativePosition: true });
            var popup = open(combo);
            compare(popup.isBelow, data.below);
            var frame = frameOf(popup);
            var frameTop = frame.mapToItem(page, 0, 0).y;
            if (data.below) {
                compare(frameTop, combo.y + combo.height);
            } else {
                compare(frameTop + frame.height, combo.y);
            }
        }

        function test_comboBoxHeader_data() {
            return [
                { tag: "a selection", selectedIndex: 1, showHeader: true, text: "Item 1" },
                { tag: "no selection", selectedIndex: -1, showHeader: true, text: "" },
                { tag: "a selection past the end", selectedIndex: 3, showHeader: true, text: "" },
                { tag: "header hidden", selectedIndex: 1, showHeader: false, text: "" },
            ];
        }

        function test_comboBoxHeader(data) {
            var combo = createCombo({ selectedIndex: data.selectedIndex, showHeader: data.showHeader });
            compare(findChild(combo, "selectedText").text, data.text);
        }

        function test_comboBoxHeaderFollowsTheModel() {
            var combo = createCombo({ selectedIndex: 2 });
            var caption = findChild(combo, "selectedText");
            compare(caption.text, "Item 2");
            items.remove(2);
            compare(caption.text, "");
            combo.selectedIndex = 0;
            compare(caption.text, "Item 0");
        }

        function test_comboBoxArrow() {
            var combo = createCombo({ selectedIndex: 0 });
            var arrow = findChild(combo, "arrow");
            verify(arrow.isFlipped);
            compare(String(arrow.color), String(uiColors.labelInactiveForeground));
            mouseMove(combo, combo.width / 2, combo.height / 2);
            verify(combo.hovered);
            compare(String(arrow.color), String(uiColors.blueColor));
            // A click anywhere on the header opens the list.
            mouseClick(combo, 2, combo.height / 2);
            verify(combo.isOpened);
            verify(!arrow.isFlipped);
            compare(String(arrow.color), String(uiColors.blueColor));
            keyClick(Qt.Key_Escape);
            verifyClosed(combo);
            verify(arrow.isFlipped);
            combo.enabled = false;
            compare(String(arrow.color), String(uiColors.panelDarkColor));
            mouseClick(combo, 2, combo.height / 2);
            verify(!combo.isOpened);
        }

        function test_aListDoesNotOutliveItsOwner() {
            var combo = createCombo();
            open(combo);
            combo.destroy();
            tryVerify(function () { return findChild(page, "dropDown") === null; });
        }
    }
}
