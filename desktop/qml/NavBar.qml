import QtQuick

// The bar at the top of a screen: its title in the middle, a close or back button on the left, and
// room for buttons on the right.
Item {
    id: bar
    property QtObject screen
    property color tint: "transparent"
    property color titleColor: "white"
    property QtObject titleElement: null
    default property alias trailing: trailingRow.data
    width: parent ? parent.width : 0
    height: 64

    Rectangle { anchors.fill: parent; color: bar.tint }

    VLabel {
        objectName: "screenTitle"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 20 + (44 - height) / 2
        element: bar.titleElement
        caption: bar.screen ? bar.screen.title : ""
        color: bar.titleElement ? bar.titleElement.color : bar.titleColor
        size: 20
    }
    Row {
        id: trailingRow
        anchors.right: parent.right
        anchors.rightMargin: 8
        y: 20
        height: 44
    }
}
