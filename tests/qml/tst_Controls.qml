import QtQuick 2.15
import QtTest 1.15
import Tamarune 1.0
import "qrc:/Controls"

Rectangle {
    id: root
    width: 400
    height: 420
    // Whatever a transparent part of a control lets through.
    color: uiColors.panelColor

    Component { id: styledText; StyledText { text: "text" } }
    Component { id: styledLink; StyledLink { x: 50; y: 50; text: "a link to click" } }
    Component { id: styledInput; StyledInput { width: 100; height: 30 } }
    Component { id: styledTooltip; Item { width: 100; height: 30; StyledTooltip { text: "tip"; visible: true } } }
    Component { id: styledButton; StyledButton { x: 20; y: 20; text: "OK" } }
    Component { id: styledCheckbox; StyledCheckbox { x: 20; y: 20; text: "check" } }
    Component { id: dotsButton; DotsButton { x: 20; y: 20 } }
    Component {
        id: customTab
        Column {
            width: 70
            property alias tab: tab
            CustomTab {
                id: tab
                imageSourceNormal: "qrc:/assets/white/Timer_Gray.svg"
                imageSourceSelected: "qrc:/assets/white/Timer_Blue.svg"
            }
        }
    }
    Component { id: styledTumbler; StyledTumbler { } }
    Component {
        id: scrolledList
        Item {
            width: 100
            height: 100
            property alias list: list
            property alias scrollbar: scrollbar
            ListView {
                id: list
                anchors.fill: parent
                model: 20
                delegate: Item { width: 100; height: 30 }
            }
            CustomScrollbar { id: scrollbar; flickable: list }
        }
    }

    SignalSpy { id: spy }

    // Colours compare by their #aarrggbb text; tint() turns a colour name into a colour.
    function hex(color) {
        return String(Qt.tint(color, "transparent"));
    }

    TestCase {
        name: "Controls"
        when: windowShown

        function init() {
            spy.clear();
            spy.target = null;
            spy.signalName = "";
            mouseMove(root, root.width - 1, root.height - 1);
        }

        function test_everyControlLoads_data() {
            return [
                { tag: "StyledText", component: styledText },
                { tag: "StyledLink", component: styledLink },
                { tag: "StyledInput", component: styledInput },
                { tag: "StyledTooltip", component: styledTooltip },
                { tag: "StyledButton", component: styledButton },
                { tag: "StyledCheckbox", component: styledCheckbox },
                { tag: "DotsButton", component: dotsButton },
                { tag: "CustomTab", component: customTab },
                { tag: "StyledTumbler", component: styledTumbler },
                { tag: "CustomScrollbar", component: scrolledList },
            ];
        }

        function test_everyControlLoads(data) {
            var control = createTemporaryObject(data.component, root);
            verify(control !== null);
            waitForRendering(control);
        }

        // The module brings its own fonts: nothing here loads any.
        function test_textsUseTheModulesFonts() {
            tryVerify(function () { return Theme.fontRegular !== "" && Theme.fontMedium !== "" && Theme.fontBold !== ""; });
            verify(Theme.fontRegular.indexOf("Roboto") === 0, Theme.fontRegular);
            verify(Theme.fontMedium.indexOf("Roboto") === 0, Theme.fontMedium);
            verify(Theme.fontBold.indexOf("Roboto") === 0, Theme.fontBold);
            compare(createTemporaryObject(styledText, root).font.family, Theme.fontRegular);
            var input = createTemporaryObject(styledInput, root);
            compare(input.font.family, Theme.fontRegular);
            input.forceActiveFocus();
            compare(input.font.family, Theme.fontMedium);
        }

        // A point of the button's face away from its label and its rounded corners; and one
        // on the ring of a secondary button.
        readonly property point face: Qt.point(20, 21)
        readonly property point ring: Qt.point(1, 21)

        function test_buttonColours_data() {
            return [
                { tag: "at rest", secondary: false, enabled: true, action: "none",
                  face: "buttonDefaultBackground", ring: "buttonDefaultBackground", label: "buttonDefaultForeground" },
                { tag: "hovered", secondary: false, enabled: true, action: "hover",
                  face: "buttonHoverBackground", ring: "buttonHoverBackground", label: "buttonHoverForeground" },
                { tag: "pressed", secondary: false, enabled: true, action: "press",
                  face: "buttonPressedBackground", ring: "buttonPressedBackground", label: "buttonPressedForeground" },
                { tag: "disabled", secondary: false, enabled: false, action: "none",
                  face: "buttonDisabledBackground", ring: "buttonDisabledBackground", label: "buttonDisabledForeground" },
                { tag: "disabled under the mouse", secondary: false, enabled: false, action: "hover",
                  face: "buttonDisabledBackground", ring: "buttonDisabledBackground", label: "buttonDisabledForeground" },
                { tag: "secondary at rest", secondary: true, enabled: true, action: "none",
                  face: "panelColor", ring: "buttonDefaultBackground", label: "buttonDefaultBackground" },
                { tag: "secondary hovered", secondary: true, enabled: true, action: "hover",
                  face: "buttonHoverBackground", ring: "buttonHoverBackground", label: "buttonHoverForeground" },
                { tag: "secondary disabled", secondary: true, enabled: false, action: "none",
                  face: "buttonDisabledBackground", ring: "buttonDisabledBackground", label: "buttonDisabledForeground" },
            ];
        }

        function test_buttonColours(data) {
            var button = createTemporaryObject(styledButton, root, { isSecondary: data.secondary, enabled: data.enabled });
            if (data.action === "hover") {
                mouseMove(button, button.width / 2, button.height / 2);
            } else if (data.action === "press") {
                mousePress(button, button.width / 2, button.height / 2);
            }
            waitForRendering(button);
            var image = grabImage(button);
            compare(hex(image.pixel(face.x, face.y)), hex(uiColors[data.face]));
            compare(hex(image.pixel(ring.x, ring.y)), hex(uiColors[data.ring]));
            compare(hex(button.contentItem.color), hex(uiColors[data.label]));
            if (data.action === "press") {
                mouseRelease(button, button.width / 2, button.height / 2);
            }
        }

        // The cursor blinks for a while after the last keystroke, then stays lit, so an idle
        // window draws nothing; typing wakes it.
        function test_inputCursorStopsBlinking() {
            var input = createTemporaryObject(styledInput, root, { cursorBlinkTimeout: 1600 });
            input.forceActiveFocus();
            tryVerify(function () { return input.cursorBlinking; });
            tryVerify(function () { return input.cursorItem.opacity === 0; }, 2000, "the cursor blinks");
            tryVerify(function () { return !input.cursorBlinking; }, 5000);
            compare(input.cursorItem.opacity, 1, "a still cursor stays lit");
            verify(input.cursorItem.visible);

            keyClick(Qt.Key_A);
            compare(input.text, "a");
            verify(input.cursorBlinking);
            input.focus = false;
            verify(!input.cursorBlinking);
            verify(!input.cursorItem.visible);
        }

        function test_buttonClicks() {
            var button = createTemporaryObject(styledButton, root);
            spy.target = button;
            spy.signalName = "clicked";
            mouseClick(button);
            compare(spy.count, 1);
            button.enabled = false;
            mouseClick(button);
            compare(spy.count, 1);
        }

        function test_checkboxTogglesOnClick() {
            var checkbox = createTemporaryObject(styledCheckbox, root);
            verify(checkbox.checked);
            mouseClick(checkbox);
            verify(!checkbox.checked);
            mouseClick(checkbox, checkbox.width - 2, checkbox.height / 2);
            verify(checkbox.checked);
            checkbox.enabled = false;
            mouseClick(checkbox);
            verify(checkbox.checked);
        }

        function test_checkboxFill_data() {
            return [
                { tag: "checked", checked: true, hover: false, fill: "checkboxCheckedBackground" },
                { tag: "checked under the mouse", checked: true, hover: true, fill: "checkboxCheckedHoverBackground" },
                { tag: "unchecked", checked: false, hover: false, fill: "panelColor" },
                { tag: "unchecked under the mouse", checked: false, hover: true, fill: "panelColor" },
            ];
        }

        function test_checkboxFill(data) {
            var checkbox = createTemporaryObject(styledCheckbox, root, { checked: data.checked });
            if (data.hover) {
                mouseMove(checkbox, checkbox.width - 2, checkbox.height / 2);
            }
            waitForRendering(checkbox);
            var box = checkbox.indicator;
            // Inside the border, clear of the tick.
            var pixel = grabImage(checkbox).pixel(box.x + 3, box.y + 3);
            compare(hex(pixel), hex(uiColors[data.fill]));
        }

        function test_linkClicksOnlyWhenReleasedOverIt() {
            var link = createTemporaryObject(styledLink, root);
            spy.target = link;
            spy.signalName = "clicked";
            mouseClick(link);
            compare(spy.count, 1);

            mousePress(link, 2, 2);
            verify(link.isPressed);
            compare(hex(link.color), hex(uiColors.linkClickedColor));
            mouseMove(link, link.width + 40, link.height + 40);
            mouseRelease(link, link.width + 40, link.height + 40);
            compare(spy.count, 1);
            compare(hex(link.color), hex(uiColors.blueColor));

            link.enabled = false;
            mouseClick(link);
            compare(spy.count, 1);
            compare(hex(link.color), hex(uiColors.labelInactiveForeground));
        }

        function test_dotsButton_data() {
            return [
                { tag: "alone", ownerHovered: false, mouseOver: false, dots: "labelInactiveForeground", circle: false },
                { tag: "its row under the mouse", ownerHovered: true, mouseOver: false, dots: "blueColor", circle: false },
                { tag: "itself under the mouse", ownerHovered: true, mouseOver: true, dots: "whiteColor", circle: true },
            ];
        }

        function test_dotsButton(data) {
            var dots = createTemporaryObject(dotsButton, root, { hovered: data.ownerHovered });
            if (data.mouseOver) {
                mouseMove(dots, dots.width / 2, dots.height / 2);
            }
            compare(hex(dots.dotsColor), hex(uiColors[data.dots]));
            waitForRendering(dots);
            // A corner-near point of the box: inside the round highlight, away from the dots.
            var pixel = grabImage(dots).pixel(dots.width / 2 - 5, dots.height / 2);
            compare(hex(pixel), hex(data.circle ? uiColors.blueColor : uiColors.panelColor));
        }

        function test_dotsButtonClicks() {
            var dots = createTemporaryObject(dotsButton, root);
            spy.target = dots;
            spy.signalName = "dotsClicked";
            mouseClick(dots);
            compare(spy.count, 1);
        }

        function test_tabIsSquareAndReportsClicks() {
            var column = createTemporaryObject(customTab, root);
            var tab = column.tab;
            compare(tab.width, 70);
            compare(tab.height, 70);
            spy.target = tab;
            spy.signalName = "tabSelected";
            // Moving there first, as a real mouse does, lets the test harness report leaving.
            mouseMove(tab);
            mouseClick(tab);
            compare(spy.count, 1);
            compare(hex(tab.color), hex(uiColors.tabHoverColor));
            mouseMove(root, root.width - 1, root.height - 1);
            compare(hex(tab.color), hex("transparent"));
        }

        function test_scrollbarShowsOnlyWhenTheContentOverflows_data() {
            return [
                { tag: "overflowing", count: 20, canShow: true, visible: true },
                { tag: "fitting", count: 3, canShow: true, visible: false },
                { tag: "exactly fitting", count: 3, height: 90, canShow: true, visible: false },
                { tag: "overflowing, but not allowed", count: 20, canShow: false, visible: false },
            ];
        }

        function test_scrollbarShowsOnlyWhenTheContentOverflows(data) {
            var item = createTemporaryObject(scrolledList, root);
            item.list.model = data.count;
            if (data.height) {
                item.height = data.height;
            }
            item.scrollbar.canShow = data.canShow;
            compare(item.scrollbar.visible, data.visible);
        }

        function test_scrollbarFollowsTheList() {
            var item = createTemporaryObject(scrolledList, root);
            var handle = findChild(item.scrollbar, "handle");
            compare(handle.y, 0);
            item.list.contentY = 250;
            // Half way down 600 px of content, 100 of them shown.
            compare(handle.y, 250 / 600 * item.scrollbar.height);
            item.list.positionViewAtEnd();
            compare(handle.y + handle.height, item.scrollbar.height - 2);
        }

        function test_draggingTheHandleScrollsTheList_data() {
            return [
                { tag: "to the end", dy: 200, contentY: 500 },
                { tag: "back past the start", startAt: 500, dy: -200, contentY: 0 },
            ];
        }

        function test_draggingTheHandleScrollsTheList(data) {
            var item = createTemporaryObject(scrolledList, root);
            if (data.startAt) {
                item.list.contentY = data.startAt;
            }
            var handle = findChild(item.scrollbar, "handle");
            mouseDrag(handle, handle.width / 2, handle.height / 2, 0, data.dy);
            compare(item.list.contentY, data.contentY);
            // Released, the handle keeps following the list.
            item.list.contentY = 250;
            compare(handle.y, 250 / 600 * item.scrollbar.height);
        }

        function test_draggingTheHandleHalfWay() {
            var item = createTemporaryObject(scrolledList, root);
            var bar = item.scrollbar;
            var handle = findChild(bar, "handle");
            var travel = bar.height - 2 - handle.height;
            var x = bar.width / 2;
            var y = 1 + handle.height / 2;
            mousePress(bar, x, y);
            for (var step = 1; step <= 10; ++step) {
                mouseMove(bar, x, y + step * travel / 20);
            }
            // The list follows while the handle is held, not only on release.
            verify(Math.abs(item.list.contentY - 250) <= 500 / travel, "contentY " + item.list.contentY);
            mouseRelease(bar, x, y + travel / 2);
        }

        function test_clickInTheGrooveJumps() {
            var item = createTemporaryObject(scrolledList, root);
            var grooveHeight = item.scrollbar.height - 2;
            mouseClick(item.scrollbar, item.scrollbar.width / 2, 1 + grooveHeight * 0.75);
            compare(item.list.contentY, 0.75 * 500);
        }
    }
}
