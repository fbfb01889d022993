import QtQuick 2.15
import QtQuick.Layouts 1.15
import Tamarune 1.0
import "../Controls"

StaticDialogBase {
    id: installUpdateComponent

    anchors.fill: parent
    contentsWidth: 280
    contentsHeight: 140

    contents: ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 20

        StyledText {
            text: Theme.i18n + qsTr("Updates are ready to install")
            font.pixelSize: 16
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
        }

        Item {
            Layout.fillHeight: true
        }

        RowLayout {
            spacing: 20
            Layout.fillWidth: true

            StyledButton {
                objectName: "upgradeButton"
                text: Theme.i18n + qsTr("Upgrade")
                Layout.preferredWidth: 100
                Layout.preferredHeight: 35
                onClicked: {
                    tamaruneApp.upgradeNow();
                    installUpdateComponent.closePopup();
                }
            }

            Item {
                Layout.fillWidth: true
            }

            StyledButton {
                objectName: "laterButton"
                isSecondary: true
                text: Theme.i18n + qsTr("Later")
                Layout.preferredWidth: 100
                Layout.preferredHeight: 35
                onClicked: installUpdateComponent.closePopup()
            }
        }
    }
}
