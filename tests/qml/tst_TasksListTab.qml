import QtQuick 2.15
import QtTest 1.15
import Tamarune 1.0
import "qrc:/Tabs"

Item {
    id: root
    width: 449
    height: 500


    SignalSpy { id: todoStartedSpy; signalName: "todoTaskStarted" }

    Component {
        id: tabComponent
        TasksListTab {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "TasksListTab"
        when: windowShown

        property var tab: null

        function init() {
            settings.selectedTaskCategory = UICategory.Today;
            tab = createTemporaryObject(tabComponent, root);
            todoStartedSpy.target = tab;
            todoStartedSpy.clear();
            tab.activateTab();
            // Rows and lists lay themselves out before the next frame; nobody clicks sooner.
            waitForRendering(tab);
        }

        function cleanup() {
            if (taskModel.inProgress) {
                taskModel.cancel();
            }
            taskModel.reset();
        }

        function showTodo() {
            mouseClick(findChild(tab, "todoTabLink"));
            compare(tab.currentTab, 1);
            return findChild(tab, "todoTasksListView");
        }

        function showDone() {
            mouseClick(findChild(tab, "doneTabLink"));
            compare(tab.currentTab, 0);
            return findChild(tab, "doneTasksListView");
        }

        function type(text) {
            var input = findChild(tab, "todoTaskInput");
            mouseClick(input);
            verify(input.activeFocus);
            for (var i = 0; i < text.length; ++i) {
                keyClick(text.charAt(i));
            }
            compare(input.text, text);
            return input;
        }

        function addTodo(text) {
            type(text);
            keyClick(Qt.Key_Return);
        }

        // From the model rather than the delegates: rows scrolled out of view have none.
        function descriptions(list) {
            var descriptionRole = Qt.UserRole + 1;
            var texts = [];
            for (var i = 0; i < list.count; ++i) {
                texts.push(list.model.data(list.model.index(i, 0), descriptionRole));
            }
            return texts;
        }

        function rowOf(list, description) {
            for (var i = 0; i < list.count; ++i) {
                var item = list.itemAtIndex(i);
                if (item && findChild(item, "todoDescriptionText").text === description) {
                    return item;
                }
            }
            return null;
        }

        // Opens the menu of the TODO row with this description and waits until it has unfolded.
        function openMenu(list, description) {
            var row = null;
            tryVerify(function () { row = rowOf(list, description); return row !== null; }, 2000, "a row for " + description);
            // One menu serves every row of the list.
            var host = findChild(tab, "dotsClickMenu");
            mouseClick(findChild(row, "dotsMenu"));
            var popup = host.popup;
            verify(popup, "the menu opened");
            tryCompare(findChild(popup, "dropDown"), "height", popup.dropDownHeight);
            return { host: host, popup: popup, items: findChild(popup, "dropDownItems") };
        }

        function captionOf(row) {
            for (var i = 0; i < row.children.length; ++i) {
                if (row.children[i].text !== undefined) {
                    return row.children[i].text;
                }
            }
            return undefined;
        }

        function choose(menu, row) {
            mouseClick(menu.items.itemAtIndex(row));
            tryVerify(function () { return !menu.host.isOpened; });
        }

        function chooseNamed(menu, caption) {
            for (var i = 0; i < menu.items.count; ++i) {
                if (captionOf(menu.items.itemAtIndex(i)) === caption) {
                    choose(menu, i);
                    return;
                }
            }
            fail("no menu entry " + caption);
        }

        function removeAllTodos() {
            tasksList.setCategory(UICategory.Todo);
            while (tasksList.rowCount() > 0) {
                verify(tasksList.removeTask(0));
            }
        }

        function test_returnAddsTheEntryAndClearsTheInput_data() {
            return [
                { tag: "Return", key: Qt.Key_Return, text: "Buy milk", added: true },
                { tag: "Enter", key: Qt.Key_Enter, text: "Call the dentist", added: true },
                { tag: "empty", key: Qt.Key_Return, text: "", added: false },
                { tag: "blanks", key: Qt.Key_Return, text: "   ", added: false },
            ];
        }

        function test_returnAddsTheEntryAndClearsTheInput(data) {
            var list = showTodo();
            var before = list.count;
            var input = data.text === "" ? findChild(tab, "todoTaskInput") : type(data.text);
            if (data.text === "") {
                mouseClick(input);
            }
            if (!data.added) {
                // Proves the empty text still reaches the model, which turns it down.
                ignoreWarning("Failed to add task: empty description");
            }
            keyClick(data.key);
            compare(input.text, "");
            compare(list.count, before + (data.added ? 1 : 0));
            if (data.added) {
                verify(descriptions(list).indexOf(data.text) !== -1);
            }
        }

        function test_addLinkAddsTheEntry() {
            var list = showTodo();
            var before = list.count;
            var input = findChild(tab, "todoTaskInput");
            var addLink = findChild(tab, "addLink");
            verify(!addLink.visible);
            type("Water the plants");
            verify(addLink.visible);
            mouseClick(addLink);
            compare(input.text, "");
            compare(list.count, before + 1);
        }

        function test_startIsDisabledWhileATaskRuns() {
            var list = showTodo();
            addTodo("Read a chapter");
            taskModel.hours = 0;
            taskModel.minutes = 5;
            verify(taskModel.start());

            var menu = openMenu(list, "Read a chapter");
            compare([0, 1, 2].map(function (i) { return captionOf(menu.items.itemAtIndex(i)); }),
                    ["Start", "Remove", "Mark done"]);
            compare(menu.items.itemAtIndex(0).enabled, false);
            compare(menu.items.itemAtIndex(1).enabled, true);
            compare(menu.items.itemAtIndex(2).enabled, true);
            // A click on the greyed-out entry starts nothing.
            mouseClick(menu.items.itemAtIndex(0));
            compare(todoStartedSpy.count, 0);
            keyClick(Qt.Key_Escape);
            tryVerify(function () { return !menu.host.isOpened; });

            taskModel.cancel();
            menu = openMenu(list, "Read a chapter");
            compare(menu.items.itemAtIndex(0).enabled, true);
            keyClick(Qt.Key_Escape);
        }

        function test_startLeadsToTheSetupPage() {
            var list = showTodo();
            addTodo("Plan the week");
            var menu = openMenu(list, "Plan the week");
            choose(menu, 0);
            compare(todoStartedSpy.count, 1);
            compare(taskModel.taskDescription, "Plan the week");
            // The entry stays a TODO until the timer has run for it.
            verify(descriptions(list).indexOf("Plan the week") !== -1);
        }

        function test_removeAndMarkDone_data() {
            return [
                { tag: "Remove", row: 1, description: "Sort the photos", inToday: false },
                { tag: "Mark done", row: 2, description: "Write the report", inToday: true },
            ];
        }

        function test_removeAndMarkDone(data) {
            var list = showTodo();
            addTodo(data.description);
            var menu = openMenu(list, data.description);
            choose(menu, data.row);
            tryVerify(function () { return rowOf(list, data.description) === null; });
            verify(descriptions(list).indexOf(data.description) === -1);

            var doneList = showDone();
            compare(descriptions(doneList).indexOf(data.description) !== -1, data.inToday);
            // A hidden list tells of its new count only once it is laid out again, a frame later.
            var placeholder = findChild(tab, "noTasksHost");
            tryVerify(function () { return placeholder.visible === (doneList.count === 0); });
        }

        // The rows share one menu: it must act on the row that opened it, whichever that is.
        function test_menuActsOnTheRowThatOpenedIt_data() {
            return [
                { tag: "Start", caption: "Start", started: true, stillTodo: true, done: false },
                { tag: "Remove", caption: "Remove", started: false, stillTodo: false, done: false },
                { tag: "Mark done", caption: "Mark done", started: false, stillTodo: false, done: true },
            ];
        }

        function test_menuActsOnTheRowThatOpenedIt(data) {
            removeAllTodos();
            var list = showTodo();
            var entries = ["First " + data.tag, "Middle " + data.tag, "Last " + data.tag];
            entries.forEach(addTodo);
            // Opened on one row and closed, then opened on another: the second row is the target.
            var menu = openMenu(list, entries[2]);
            keyClick(Qt.Key_Escape);
            tryVerify(function () { return !menu.host.isOpened; });
            menu = openMenu(list, entries[1]);
            verify(rowOf(list, entries[1]).menuOpened);
            verify(!rowOf(list, entries[2]).menuOpened);
            chooseNamed(menu, data.caption);

            compare(todoStartedSpy.count, data.started ? 1 : 0);
            compare(taskModel.taskDescription === entries[1], data.started);
            var todos = descriptions(list);
            compare([todos.indexOf(entries[0]) !== -1, todos.indexOf(entries[1]) !== -1, todos.indexOf(entries[2]) !== -1],
                    [true, data.stillTodo, true]);

            var doneList = showDone();
            var done = descriptions(doneList);
            compare(done.indexOf(entries[1]) !== -1, data.done);
            if (data.done) {
                // The same row component, with the Done list's own menu.
                var doneRow = null;
                tryVerify(function () {
                    for (var i = 0; i < doneList.count; ++i) {
                        var item = doneList.itemAtIndex(i);
                        if (item && findChild(item, "descriptionText").text === entries[1]) {
                            doneRow = item;
                        }
                    }
                    return doneRow !== null;
                });
                verify(findChild(doneRow, "dotsMenu").visible);
                verify(findChild(doneRow, "descriptionText").visible);
            }
        }

        function test_menuClosesWhenItsRowGoes() {
            removeAllTodos();
            var list = showTodo();
            addTodo("Tidy the desk");
            var menu = openMenu(list, "Tidy the desk");
            verify(tasksList.removeTask(0));
            tryVerify(function () { return !menu.host.isOpened; }, 2000, "the menu closed with its row");
            verify(findChild(tab, "dropDown") === null);
        }

        function test_emptyDoneListShowsNothingFound() {
            // Nothing here is ever filed under yesterday.
            var doneList = showDone();
            var combo = findChild(tab, "dateFilterComboBox");
            mouseClick(combo);
            var popup = combo.popup;
            tryCompare(findChild(popup, "dropDown"), "height", popup.dropDownHeight);
            mouseClick(findChild(popup, "dropDownItems").itemAtIndex(UICategory.Yesterday));
            tryVerify(function () { return !combo.isOpened; });

            compare(settings.selectedTaskCategory, UICategory.Yesterday);
            compare(findChild(combo, "selectedText").text, "Yesterday");
            compare(doneList.count, 0);
            var placeholder = findChild(tab, "noTasksHost");
            verify(placeholder.visible);
            compare(placeholder.children[0].text, "Nothing found");

            // A done task today makes "Today" non-empty: the placeholder goes at once.
            tasksList.setCategory(UICategory.Todo);
            tasksList.addTodoTask("Fix the bike");
            verify(tasksList.markDone(0));
            tasksList.setCategory(UICategory.Today);
            tryVerify(function () { return doneList.count > 0 && !placeholder.visible; });
        }

        function test_doneListOpensOnTheStoredRange() {
            settings.selectedTaskCategory = UICategory.ThisWeek;
            var fresh = createTemporaryObject(tabComponent, root);
            fresh.activateTab();
            var combo = findChild(fresh, "dateFilterComboBox");
            compare(findChild(combo, "selectedText").text, "Last week");
            // The stored range changed elsewhere shows too.
            settings.selectedTaskCategory = UICategory.ThisMonth;
            compare(findChild(combo, "selectedText").text, "Last month");
        }

        function test_tooltipOnlyForElidedDescriptions_data() {
            return [
                { tag: "long", description: "Go through every open question in the quarterly planning document and answer it", shown: true },
                { tag: "short", description: "Tea", shown: false },
            ];
        }

        function test_tooltipOnlyForElidedDescriptions(data) {
            var list = showTodo();
            addTodo(data.description);
            var row = null;
            tryVerify(function () { row = rowOf(list, data.description); return row !== null; });
            compare(findChild(row, "todoDescriptionText").truncated, data.shown);
            mouseMove(row, row.width / 3, row.height / 2);
            var tooltip = findChild(row, "todoDescriptionTooltip");
            if (data.shown) {
                tryCompare(tooltip, "visible", true, 3000);
                compare(tooltip.text, data.description);
            } else {
                // Once the row knows it is hovered, the tooltip has been asked to show or not.
                tryVerify(function () { return findChild(row, "dotsMenu").hovered; });
                compare(tooltip.visible, false);
                verify(!tooltip.opened);
            }
            mouseMove(root, 0, 0);
        }
    }
}
