import QtQuick

// A pushed screen of the settings: the bar with a back button and the title, then rows with a check
// mark on the chosen ones. A tap is the controller's to decide; Tab and the arrows move between the
// rows, Enter or Space taps one.
FocusScope {
    id: view
    property QtObject screen
    readonly property real rowHeight: 48
    readonly property color rowColor: screen ? screen.rowColor : "white"
    readonly property color lineColor: Qt.rgba(rowColor.r, rowColor.g, rowColor.b, 0.2)

    Keys.onEscapePressed: screen.escape()
    Keys.onBackPressed: screen.escape()
    Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)

    ScreenBackground { screen: view.screen }

    NavBar {
        id: bar
        screen: view.screen
        tint: view.screen ? view.screen.gradientTop : "transparent"
    }
    KeyRow {
        objectName: "backButton"
        x: 4; y: 20
        width: 44; height: 44
        onActivated: view.screen.back()
        Text { anchors.centerIn: parent; text: "‹"; color: "white"; font.pixelSize: 34 }
        MouseArea { anchors.fill: parent; onClicked: view.screen.back() }
    }

    Flickable {
        id: table
        objectName: "checkTable"
        y: bar.height
        width: view.width
        height: view.height - y
        contentWidth: width
        contentHeight: column.height + 28
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            y: 28
            width: table.width
            Repeater {
                model: view.screen ? view.screen.rows : []
                KeyRow {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "checkRow" + index
                    onActivated: view.screen.tapRow(0, row.index)
                    width: table.width
                    height: view.rowHeight
                    Rectangle { anchors.fill: parent; color: rowTap.pressed ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(1, 1, 1, 0.05) }
                    Text {
                        x: 20
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData.text
                        color: view.rowColor
                        font.pixelSize: 17
                        textFormat: Text.PlainText
                    }
                    Text {
                        objectName: "checkmark"
                        visible: row.modelData.checked
                        anchors.right: parent.right
                        anchors.rightMargin: 20
                        anchors.verticalCenter: parent.verticalCenter
                        text: "✓"
                        color: "#4CD964"
                        font.pixelSize: 20
                    }
                    MouseArea { id: rowTap; anchors.fill: parent; onClicked: view.screen.tapRow(0, row.index) }
                    Rectangle { anchors.bottom: parent.bottom; x: 20; width: parent.width - x; height: 1; color: view.lineColor }
                }
            }
        }
    }
}
