import QtQuick 2.15
import QtQuick.Layouts 1.15
import Tamarune 1.0
import "../Controls"

// Tells about a newer version and leads to its download page in the user's browser.
StaticDialogBase {
    id: updateWindow

    property string updateUrl: ""

    function show() {
        visible = true;
        forceActiveFocus();
    }

    function openUpdatePage() {
        Qt.openUrlExternally(updateUrl);
        closePopup();
    }

    anchors.fill: parent
    contentsWidth: 320
    contentsHeight: 170

    contents: ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10

        StyledText {
            text: Theme.i18n + qsTr("A new version of Tamarune is available")
            font.pixelSize: 16
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        StyledLink {
            objectName: "updateLink"
            text: updateWindow.updateUrl
            elide: Text.ElideMiddle
            Layout.fillWidth: true
            onClicked: updateWindow.openUpdatePage()
        }

        Item {
            Layout.fillHeight: true
        }

        RowLayout {
            spacing: 20
            Layout.fillWidth: true

            StyledButton {
                objectName: "downloadButton"
                text: Theme.i18n + qsTr("Download")
                Layout.preferredWidth: 120
                Layout.preferredHeight: 35
                onClicked: updateWindow.openUpdatePage()
            }

            Item {
                Layout.fillWidth: true
            }

            StyledButton {
                objectName: "closeButton"
                isSecondary: true
                text: Theme.i18n + qsTr("Close")
                Layout.preferredWidth: 100
                Layout.preferredHeight: 35
                onClicked: updateWindow.closePopup()
            }
        }
    }
}
