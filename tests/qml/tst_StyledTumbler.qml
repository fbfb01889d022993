import QtQuick 2.15
import QtTest 1.15
import "qrc:/Controls"

Item {
    id: root
    width: 300
    height: 200


    Component {
        id: tumblerComponent
        StyledTumbler {
            minValue: 1
            maxValue: 59
        }
    }

    // Somewhere for the focus to go when it leaves the tumbler.
    TextInput { id: elsewhere; x: 200; width: 50; height: 20 }

    SignalSpy { id: tabSpy; signalName: "tabPressed" }
    SignalSpy { id: backTabSpy; signalName: "backTabPressed" }
    SignalSpy { id: returnSpy; signalName: "returnPressed" }

    TestCase {
        name: "StyledTumbler"
        when: windowShown

        property var tumbler
        property var input

        function init() {
            tumbler = createTemporaryObject(tumblerComponent, root);
            input = findChild(tumbler, "tumblerTextInput");
            verify(input !== null);
            tabSpy.target = tumbler;
            backTabSpy.target = tumbler;
            returnSpy.target = tumbler;
            tabSpy.clear();
            backTabSpy.clear();
            returnSpy.clear();
        }

        function typeText(text) {
            tumbler.activate();
            verify(input.activeFocus);
            input.selectAll();
            for (var i = 0; i < text.length; ++i) {
                keyClick(text.charAt(i));
            }
        }

        function test_setValueClampsAndPads_data() {
            return [
                { tag: "above the maximum", value: 75, text: "59" },
                { tag: "below the minimum", value: 0, text: "01" },
                { tag: "negative", value: -3, text: "01" },
                { tag: "one digit", value: 7, text: "07" },
                { tag: "the maximum itself", value: 59, text: "59" },
                { tag: "not a number", value: NaN, text: "01" },
            ];
        }

        function test_setValueClampsAndPads(data) {
            tumbler.setValue(data.value);
            compare(tumbler.value, data.text);
        }

        function test_validateClampsWhatWasTyped_data() {
            return [
                { tag: "too big", typed: "75", text: "59" },
                { tag: "zero", typed: "0", text: "01" },
                { tag: "nothing", typed: "", text: "01" },
                { tag: "one digit", typed: "7", text: "07" },
            ];
        }

        function test_validateClampsWhatWasTyped(data) {
            tumbler.value = data.typed;
            tumbler.validate();
            compare(tumbler.value, data.text);
        }

        function test_typedDigitIsPaddedWhenEditingEnds_data() {
            return [
                { tag: "focus leaves", leave: function () { elsewhere.forceActiveFocus(); } },
                { tag: "editing finished", leave: function () { input.editingFinished(); } },
            ];
        }

        function test_typedDigitIsPaddedWhenEditingEnds(data) {
            typeText("7");
            compare(tumbler.value, "7");
            data.leave();
            compare(tumbler.value, "07");
        }

        function test_paddingDoesNotClamp() {
            // Only validate() corrects the range; leaving the field just pads.
            typeText("0");
            elsewhere.forceActiveFocus();
            compare(tumbler.value, "00");
            verify(tumbler.empty);
        }

        function test_empty_data() {
            return [
                { tag: "nothing", text: "", empty: true },
                { tag: "0", text: "0", empty: true },
                { tag: "00", text: "00", empty: true },
                { tag: "01", text: "01", empty: false },
                { tag: "5", text: "5", empty: false },
            ];
        }

        function test_empty(data) {
            tumbler.value = data.text;
            compare(tumbler.empty, data.empty);
        }

        function test_wheel_data() {
            return [
                { tag: "up steps up", text: "07", delta: 120, result: "08" },
                { tag: "down steps down", text: "07", delta: -120, result: "06" },
                { tag: "up stops at the maximum", text: "59", delta: 120, result: "59" },
                { tag: "down stops at the minimum", text: "01", delta: -120, result: "01" },
                { tag: "a small delta is still one step", text: "10", delta: 15, result: "11" },
                { tag: "an unpadded value is left alone", text: "7", delta: 120, result: "7" },
                { tag: "an empty value is left alone", text: "", delta: 120, result: "" },
            ];
        }

        function test_wheel(data) {
            tumbler.value = data.text;
            mouseWheel(tumbler, tumbler.width / 2, tumbler.height / 2, 0, data.delta);
            compare(tumbler.value, data.result);
        }

        function test_eachWheelEventIsOneStep() {
            tumbler.value = "20";
            for (var i = 0; i < 3; ++i) {
                mouseWheel(tumbler, 10, 10, 0, 120);
            }
            compare(tumbler.value, "23");
        }

        function test_clickFocusesAndSelectsEverything() {
            tumbler.value = "42";
            elsewhere.forceActiveFocus();
            // The corner is outside the input: anywhere on the tumbler will do.
            mouseClick(tumbler, 3, 3);
            verify(input.activeFocus);
            compare(input.selectedText, "42");
            compare(tumbler.border.width, 1);
            keyClick("1");
            keyClick("5");
            compare(tumbler.value, "15");
        }

        function test_tabKeys_data() {
            return [
                { tag: "Tab", key: Qt.Key_Tab, modifiers: Qt.NoModifier, tabs: 1, backTabs: 0 },
                { tag: "Backtab", key: Qt.Key_Backtab, modifiers: Qt.ShiftModifier, tabs: 0, backTabs: 1 },
            ];
        }

        function test_tabKeys(data) {
            tumbler.activate();
            keyClick(data.key, data.modifiers);
            compare(tabSpy.count, data.tabs);
            compare(backTabSpy.count, data.backTabs);
            // The owner moves the focus on the signal, not the window's tab chain.
            verify(input.activeFocus);
        }

        // Return and Enter go to the owner as a signal, once per press, not as a key event.
        function test_swallowedKeys_data() {
            return [
                { tag: "Return", key: Qt.Key_Return, cursor: 1, returns: 1 },
                { tag: "Enter", key: Qt.Key_Enter, cursor: 1, returns: 1 },
                { tag: "Left at the start", key: Qt.Key_Left, cursor: 0, returns: 0 },
                { tag: "Right at the end", key: Qt.Key_Right, cursor: 2, returns: 0 },
            ];
        }

        function test_swallowedKeys(data) {
            var seen = 0;
            var receiver = createTemporaryQmlObject("import QtQuick 2.15; Item { signal seen(); Keys.onPressed: seen() }", root);
            receiver.seen.connect(function () { ++seen; });
            // Keys not accepted by the input travel up to its parents, then reach the owner.
            tumbler.parent = receiver;
            tumbler.value = "34";
            tumbler.activate();
            input.cursorPosition = data.cursor;
            keyClick(data.key);
            compare(tumbler.value, "34");
            compare(seen, 0);
            verify(input.activeFocus);
            compare(returnSpy.count, data.returns);
        }

        function test_upAndDownStepWithinTheRange_data() {
            return [
                { tag: "up", text: "07", key: Qt.Key_Up, presses: 1, result: "08" },
                { tag: "down", text: "07", key: Qt.Key_Down, presses: 2, result: "05" },
                { tag: "up stops at the maximum", text: "58", key: Qt.Key_Up, presses: 3, result: "59" },
                { tag: "down stops at the minimum", text: "02", key: Qt.Key_Down, presses: 3, result: "01" },
                { tag: "from a digit just typed", text: "7", key: Qt.Key_Up, presses: 1, result: "08" },
                { tag: "from nothing", text: "", key: Qt.Key_Up, presses: 1, result: "01" },
            ];
        }

        // A stepped value stays selected, so a typed digit replaces it as after Tab.
        function test_upAndDownStepWithinTheRange(data) {
            tumbler.value = data.text;
            tumbler.activate();
            input.cursorPosition = input.length;
            for (var i = 0; i < data.presses; ++i) {
                keyClick(data.key);
            }
            compare(tumbler.value, data.result);
            compare(input.selectedText, data.result);
            keyClick("3");
            compare(tumbler.value, "3");
        }

        function test_pasteIsIgnored() {
            tumbler.value = "12";
            tumbler.activate();
            input.selectAll();
            input.copy();
            tumbler.value = "";
            input.cursorPosition = 0;
            keySequence(StandardKey.Paste);
            compare(tumbler.value, "");
            // The same key does paste elsewhere, so the clipboard did hold the digits.
            elsewhere.text = "";
            elsewhere.forceActiveFocus();
            keySequence(StandardKey.Paste);
            compare(elsewhere.text, "12");
        }

        function test_onlyDigitsGoIn() {
            typeText("a4");
            compare(tumbler.value, "4");
            keyClick("9");
            keyClick("3");
            compare(tumbler.value, "49");
        }
    }
}
