pragma Singleton
import QtQuick 2.15

// What every control and page takes its fonts, its translatable-text hook and its common
// measures from, so that each stands on its own with nothing but the module's import.
QtObject {
    readonly property string fontRegular: regularLoader.name
    readonly property string fontMedium: mediumLoader.name
    readonly property string fontBold: boldLoader.name

    // Prefixed to translatable texts so that they are evaluated again when it changes.
    property string i18n: ""

    // The height of a row in the task lists and the dropdown lists.
    readonly property int rowHeight: 30
    // How long rows of the task lists take to fade in, fade out or move aside.
    readonly property int listAnimationDuration: 230

    readonly property FontLoader regularLoader: FontLoader {
        source: "qrc:/assets/Roboto-Regular.ttf"
        onStatusChanged: if (status === FontLoader.Ready) console.debug("Loaded " + name)
    }

    readonly property FontLoader mediumLoader: FontLoader {
        source: "qrc:/assets/Roboto-Medium.ttf"
        onStatusChanged: if (status === FontLoader.Ready) console.debug("Loaded " + name)
    }

    readonly property FontLoader boldLoader: FontLoader {
        source: "qrc:/assets/Roboto-Bold.ttf"
        onStatusChanged: if (status === FontLoader.Ready) console.debug("Loaded " + name)
    }
}
