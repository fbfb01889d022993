import QtQuick 2.15
import "../Controls"

// The scroll bar beside a task list, in the list's right margin.
CustomScrollbar {
    anchors.rightMargin: -30
    handleColor: Qt.lighter(uiColors.labelInactiveForeground, 1.2)
    handlePressedColor: uiColors.labelInactiveForeground
    handleHoverColor: Qt.lighter(uiColors.labelInactiveForeground, 1.1)
}
