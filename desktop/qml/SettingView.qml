import QtQuick

// The settings: a bar with the close button and the title, then the sections of rows: switches,
// rows that open the pickers, the notices, mail and rating, and the version. Tab and the arrows move
// between the rows, Enter or Space flips a switch or opens a row.
FocusScope {
    id: view
    property QtObject screen
    readonly property real rowHeight: 48
    readonly property color rowColor: screen ? screen.rowColor : "white"
    readonly property color lineColor: Qt.rgba(rowColor.r, rowColor.g, rowColor.b, 0.2)

    Keys.onEscapePressed: screen.escape()
    Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)

    ScreenBackground { screen: view.screen }

    NavBar {
        id: bar
        screen: view.screen
        tint: view.screen ? view.screen.gradientTop : "transparent"
        titleElement: view.screen ? view.screen.el("titleLabel") : null
    }
    IconButton {
        objectName: "closeButton"
        x: 8; y: 20
        iconSize: 18
        element: view.screen ? view.screen.el("closeButton") : null
        onClicked: view.screen.tapButton("closeButton")
    }

    Flickable {
        id: table
        objectName: "settingTable"
        y: bar.height
        width: view.width
        height: view.height - y
        contentWidth: width
        contentHeight: column.height + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            width: table.width
            Repeater {
                model: view.screen ? view.screen.rows : []
                KeyRow {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "settingRow" + modelData.section + "_" + modelData.row
                    readonly property bool isSwitch: modelData.type === "switch"
                    reachable: isSwitch || modelData.selectable
                    onActivated: {
                        if (isSwitch)
                            view.screen.toggle(modelData.name, !(view.screen.switches[modelData.name] === true))
                        else if (modelData.selectable)
                            view.screen.tapRow(modelData.section, modelData.row)
                    }
                    readonly property bool opensSection: modelData.row === 0
                    width: table.width
                    height: view.rowHeight + (opensSection ? 28 : 0)

                    Item {
                        y: row.opensSection ? 28 : 0
                        width: parent.width
                        height: view.rowHeight
                        Rectangle {
                            anchors.fill: parent
                            color: rowTap.pressed ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(1, 1, 1, 0.05)
                        }
                        Rectangle { visible: row.opensSection; width: parent.width; height: 1; color: view.lineColor }
                        Text {
                            x: 20
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData.text
                            color: view.rowColor
                            font.pixelSize: 17
                            textFormat: Text.PlainText
                        }
                        Text {
                            objectName: "detail"
                            anchors.right: parent.right
                            anchors.rightMargin: row.modelData.type === "link" ? 36 : 20
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData.detail
                            color: view.rowColor
                            opacity: 0.6
                            font.pixelSize: 16
                            textFormat: Text.PlainText
                        }
                        Text {
                            visible: row.modelData.type === "link"
                            anchors.right: parent.right
                            anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            text: "›"
                            color: view.rowColor
                            opacity: 0.5
                            font.pixelSize: 24
                        }
                        VSwitch {
                            objectName: row.modelData.name
                            visible: row.modelData.type === "switch"
                            anchors.right: parent.right
                            anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            on: view.screen && row.modelData.name !== "" ? view.screen.switches[row.modelData.name] === true : false
                            onFlipped: (on) => view.screen.toggle(row.modelData.name, on)
                        }
                        MouseArea {
                        anchors.fill: parent
                            id: rowTap
                            enabled: row.modelData.selectable
                            onClicked: view.screen.tapRow(row.modelData.section, row.modelData.row)
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            x: 20
                            width: parent.width - x
                            height: 1
                            color: view.lineColor
                        }
                    }
                }
            }
        }
    }
}
