import QtQuick 2.15
import QtQuick.Controls 2.15

CheckBox {
    id: control

    property int indicatorWidth: 17
    property int indicatorHeight: 17
    property color labelColor: enabled ? uiColors.labelActiveForeground : uiColors.labelInactiveForeground
    property bool isBold: false

    checked: true
    hoverEnabled: true

    indicator: Rectangle {
        id: box
        implicitWidth: control.indicatorWidth
        implicitHeight: control.indicatorHeight
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: 2
        border.width: 2
        color: {
            if (!control.checked) {
                return "transparent";
            }
            return control.hovered ? uiColors.checkboxCheckedHoverBackground : uiColors.checkboxCheckedBackground;
        }
        border.color: {
            if (control.checked) {
                return control.hovered ? uiColors.checkboxCheckedHoverBorder : uiColors.checkboxCheckedBorder;
            }
            return control.hovered ? uiColors.checkboxHoverBorder : uiColors.checkboxNormalBorder;
        }

        // The tick is two rounded bars hinged at their top-left corners.
        Rectangle {
            visible: control.checked
            color: uiColors.checkboxCheckmarkColor
            width: box.width * 0.35
            height: box.width * 0.12
            radius: height / 2
            transformOrigin: Item.TopLeft
            rotation: 225
            x: box.width * 0.4 + radius
            y: box.height * 0.65 + radius
        }

        Rectangle {
            visible: control.checked
            color: uiColors.checkboxCheckmarkColor
            width: box.width * 0.55
            height: box.width * 0.12
            radius: height / 2
            transformOrigin: Item.TopLeft
            rotation: 310
            x: box.width * 0.4
            y: box.height * 0.65
        }
    }

    contentItem: StyledText {
        text: control.text
        color: control.labelColor
        font.bold: control.isBold
        verticalAlignment: Text.AlignVCenter
        leftPadding: control.indicator.width + control.spacing
    }
}
