import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Tamarune 1.0
import "Controls"
import "Tabs"
import "Common.js" as Common

Window {
    id: applicationWindow

    property int openedDialogsCount: 0
    property bool needToCenter: true
    // While a dialog is open the window beneath it is inert: neither Tab nor a shortcut reaches it.
    // The control that had the focus before gets it back when the last dialog closes.
    readonly property bool pagesEnabled: openedDialogsCount === 0
    property Item pageFocusItem: null

    // Closing only ever starts the shutdown; the process ends a second later, once the
    // models have written what they hold.
    function closeHandler(close) {
        console.info("closeHandler");
        shutdownEverything();
        close.accepted = false;
    }

    // Called by Common.launchDialog for every dialog that announces its own destruction.
    function onDialogCreated(name) {
        openedDialogsCount += 1;
        console.info("Opened dialog " + name + ". Opened dialogs count is " + openedDialogsCount);
    }

    function onDialogClosed() {
        openedDialogsCount -= 1;
        console.debug("Dialog closed. Opened dialogs count is " + openedDialogsCount);
    }

    function isOnPages(item) {
        for (; item !== null; item = item.parent) {
            if (item === leftPanel || item === rightPanel) {
                return true;
            }
        }
        return false;
    }

    onActiveFocusItemChanged: {
        if (activeFocusItem !== null && isOnPages(activeFocusItem)) {
            pageFocusItem = activeFocusItem;
        }
    }
    onPagesEnabledChanged: {
        if (pagesEnabled && pageFocusItem !== null) {
            pageFocusItem.forceActiveFocus(Qt.PopupFocusReason);
        }
    }

    function shutdownEverything() {
        saveAppGeometry();
        applicationWindow.visibility = Window.Minimized;
        tamaruneApp.shutdown();
        closingTimer.start();
    }

    function saveAppGeometry() {
        console.debug("Saving application geometry");
        settings.setAppWidth(applicationWindow.width);
        settings.setAppHeight(applicationWindow.height);
        settings.setAppPosX(applicationWindow.x);
        settings.setAppPosY(applicationWindow.y);
        settings.save();
    }

    visible: true
    // Docks and window lists without launcher-entry progress still show the time left.
    title: {
        if (!taskModel.inProgress) {
            return qsTr("Tamarune");
        }
        return (taskModel.paused ? qsTr("Paused") + " · " : "") + taskModel.timeLeft + " · " + qsTr("Tamarune");
    }
    // Fitted to the screens, so a stored geometry off them or larger than them opens a usable
    // window.
    readonly property rect restoredGeometry: settings.restoredGeometry(400, 420, minimumWidth, minimumHeight,
                                                                       maximumWidth, maximumHeight)
    width: restoredGeometry.width
    height: restoredGeometry.height
    minimumWidth: 400
    minimumHeight: 420
    maximumWidth: 500
    maximumHeight: 520

    // The stored position is only taken when it still lies on this screen.
    onVisibleChanged: {
        if (!needToCenter) {
            return;
        }
        needToCenter = false;
        x = restoredGeometry.x;
        y = restoredGeometry.y;
    }

    onClosing: closeHandler(close)

    Timer {
        id: closingTimer
        objectName: "closingTimer"
        interval: 1000
        repeat: false
        running: false
        onTriggered: Qt.quit()
    }

    // The offer to install an update waits until no task runs and no dialog is open.
    Timer {
        id: upgradeTimer
        objectName: "upgradeTimer"
        interval: 5000
        repeat: true
        running: false
        triggeredOnStart: false
        onTriggered: {
            if (taskModel.inProgress || applicationWindow.openedDialogsCount !== 0) {
                return;
            }
            stop();
            Common.launchDialog("Dialogs/InstallUpdateDialog.qml", applicationWindow, {});
        }
    }

    Connections {
        target: tamaruneApp

        function onUpgradeInitiated() {
            console.debug("UI:onUpgradeInitiated handler");
            applicationWindow.closeHandler({ accepted: false });
        }

        function onUpdateAvailable(updateLink) {
            Common.launchDialog("Dialogs/UpdateWindow.qml", applicationWindow, { updateUrl: updateLink },
                                function (updateWindow) { updateWindow.show(); });
        }

        function onUpdateDownloaded() {
            upgradeTimer.start();
        }
    }

    Rectangle {
        id: leftPanel

        enabled: applicationWindow.pagesEnabled
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 50
        color: uiColors.panelDarkerColor

        Column {
            id: tabsHeader

            property int iconSize: 50

            anchors.fill: parent
            spacing: 0

            // Setup and Timer share one tab; it opens whichever of them fits the timer's state.
            Repeater {
                id: tabButtons

                model: [
                    { name: "timerTabButton", icon: "Timer", pages: [0, 1], inset: 2, title: qsTr("Timer") },
                    { name: "tasksListTabButton", icon: "List", pages: [2], inset: 0, title: qsTr("Tasks") },
                    { name: "settingsTabButton", icon: "Gear", pages: [3], inset: 0, title: qsTr("Settings") },
                    { name: "statisticsTabButton", icon: "Chart", pages: [4], inset: 0, title: qsTr("Statistics") },
                ]

                CustomTab {
                    // The reason tells the page whether the keyboard brought it there.
                    function open(focusReason) {
                        var pages = modelData.pages;
                        mainTabView.activateTab(pages.length > 1 && taskModel.inProgress ? pages[1] : pages[0],
                                                focusReason);
                    }

                    objectName: modelData.name
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.title
                    selected: modelData.pages.indexOf(mainTabView.currentIndex) !== -1
                    imageSize: tabsHeader.iconSize - modelData.inset
                    imageSourceSelected: uiColors.getAssetForTheme(modelData.icon + "_Blue.svg", settings.selectedThemeIndex)
                    imageSourceNormal: uiColors.getAssetForTheme(modelData.icon + "_Gray.svg", settings.selectedThemeIndex)

                    onTabSelected: open(activeFocus ? Qt.TabFocusReason : Qt.OtherFocusReason)
                }
            }

            Shortcut { sequence: "Ctrl+1"; enabled: applicationWindow.pagesEnabled; onActivated: tabButtons.itemAt(0).open(Qt.ShortcutFocusReason) }
            Shortcut { sequence: "Ctrl+2"; enabled: applicationWindow.pagesEnabled; onActivated: tabButtons.itemAt(1).open(Qt.ShortcutFocusReason) }
            Shortcut { sequence: "Ctrl+3"; enabled: applicationWindow.pagesEnabled; onActivated: tabButtons.itemAt(2).open(Qt.ShortcutFocusReason) }
            Shortcut { sequence: "Ctrl+4"; enabled: applicationWindow.pagesEnabled; onActivated: tabButtons.itemAt(3).open(Qt.ShortcutFocusReason) }
        }
    }

    Rectangle {
        id: splitter

        anchors.left: leftPanel.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: uiColors.panelDarkColor
    }

    Rectangle {
        id: rightPanel

        enabled: applicationWindow.pagesEnabled
        anchors.left: splitter.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: uiColors.panelColor

        StackLayout {
            id: mainTabView
            objectName: "mainTabView"

            // The reason tells a page whether the keyboard brought it, for its focus ring.
            function activateTab(index, focusReason) {
                var page = itemAt(index);
                // A page behind a Loader is built the first time it is shown.
                if (page.item !== undefined) {
                    page.active = true;
                    page = page.item;
                }
                currentIndex = index;
                page.activateTab(focusReason);
            }

            anchors.fill: parent
            currentIndex: 0

            SetupTab {
                id: setupTab
                objectName: "setupTab"

                onTaskStarted: mainTabView.activateTab(1, focusReason)
            }

            // Only Setup is seen at start; the other pages are read and built on their first
            // visit, so the first frame waits for Setup alone.
            Loader {
                id: timerTab
                active: false
                source: "Tabs/TimerTab.qml"
                onLoaded: {
                    item.objectName = "timerTab";
                    item.setupRequested.connect(function () { mainTabView.activateTab(0); });
                }
            }

            Loader {
                id: tasksListTab
                active: false
                source: "Tabs/TasksListTab.qml"
                onLoaded: {
                    item.objectName = "tasksListTab";
                    item.todoTaskStarted.connect(function () { mainTabView.activateTab(0); });
                }
            }

            Loader {
                id: settingsTab
                active: false
                source: "Tabs/SettingsTab.qml"
                onLoaded: item.objectName = "settingsTab"
            }

            Loader {
                id: statisticsTab
                active: false
                source: "Tabs/StatisticsTab.qml"
                onLoaded: item.objectName = "statisticsTab"
            }
        }
    }

    SaveFailureNotice {
        anchors.left: splitter.right
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
