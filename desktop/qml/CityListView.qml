import QtQuick

// The city list: the bar (close, title, settings, add), the location row, the cities and the edit
// row. In editing mode each city has a delete button and a handle to drag it to another place; a
// long press anywhere on the table starts editing. The keyboard: Tab and the arrows move between
// the buttons and rows, Enter or Space uses them; Delete removes the city with the focus and
// Ctrl+Up/Ctrl+Down move it while editing; Ctrl+F starts a search.
FocusScope {
    id: view
    property QtObject screen
    readonly property real rowHeight: 56
    readonly property var cityRows: screen ? screen.rows.filter(r => r.section === 0) : []
    readonly property var editRow: screen ? screen.rows.find(r => r.section === 1) : null
    readonly property color lineColor: Qt.rgba(rowColor.r, rowColor.g, rowColor.b, 0.25)
    readonly property color rowColor: screen ? screen.rowColor : "white"
    // The row being dragged and where it would land.
    property int dragFrom: -1
    property int dragTo: -1
    property real dragY: 0

    Keys.onEscapePressed: screen.escape()
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_F && (event.modifiers & Qt.ControlModifier)) {
            view.screen.tapButton("addButton")
            event.accepted = true
        } else if (event.key === Qt.Key_Down && Window.activeFocusItem === view) {
            // From the screen itself, the first city.
            view.focusRow(0)
            event.accepted = true
        }
    }

    // The city row the keyboard is on, kept while the rows are made again (a delete, a move, the
    // editing mode): the focus stays on that place in the list.
    property int keyRow: -1
    function focusRow(index) {
        const count = rowRepeater.count
        if (count === 0)
            return
        const row = rowRepeater.itemAt(Math.max(0, Math.min(count - 1, index)))
        if (row)
            row.forceActiveFocus(Qt.TabFocusReason)
    }
    onCityRowsChanged: Qt.callLater(() => {
        // Only where the row that had the keyboard went with the old rows.
        const now = Window.activeFocusItem
        if (view.keyRow >= 0 && (now === view || now === null))
            view.focusRow(view.keyRow)
    })

    ScreenBackground { screen: view.screen }

    NavBar {
        id: bar
        screen: view.screen
        titleElement: view.screen ? view.screen.el("titleLabel") : null
        IconButton {
            objectName: "settingButton"
            element: view.screen ? view.screen.el("settingImageView") : null
            onClicked: view.screen.tapButton("settingButton")
        }
        IconButton {
            objectName: "addButton"
            element: view.screen ? view.screen.el("addImageView") : null
            onClicked: view.screen.tapButton("addButton")
        }
    }
    IconButton {
        objectName: "closeButton"
        x: 8; y: 20
        iconSize: 18
        element: view.screen ? view.screen.el("closeImageView") : null
        onClicked: view.screen.tapButton("closeButton")
    }

    // The location row: Enter or Space flips its switch.
    KeyRow {
        id: locationRow
        objectName: "locationRow"
        onActivated: view.screen.toggle("locationSwitch", !locationSwitch.on)
        y: bar.height
        width: view.width
        height: 52
        VLabel {
            objectName: "locationLabel"
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            size: 17
            element: view.screen ? view.screen.el("locationLabel") : null
        }
        VSwitch {
            id: locationSwitch
            objectName: "locationSwitch"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            on: view.screen ? view.screen.switches.locationSwitch === true : false
            onFlipped: (on) => view.screen.toggle("locationSwitch", on)
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: view.lineColor }
    }

    Flickable {
        id: table
        objectName: "cityTable"
        y: locationRow.y + locationRow.height
        width: view.width
        height: view.height - y
        contentWidth: width
        contentHeight: view.cityRows.length * view.rowHeight + 22 + view.rowHeight
        boundsBehavior: Flickable.StopAtBounds
        interactive: view.dragFrom < 0
        clip: true

        MouseArea {
                        anchors.fill: parent
            onPressAndHold: view.screen.longPress()
        }

        Repeater {
            id: rowRepeater
            model: view.cityRows
            KeyRow {
                id: row
                required property var modelData
                required property int index
                objectName: "cityRow" + index
                readonly property bool dragged: view.dragFrom === index
                // Where the row sits while another one is dragged past it.
                readonly property int slot: {
                    if (view.dragFrom < 0 || dragged)
                        return index
                    if (view.dragFrom < index && index <= view.dragTo)
                        return index - 1
                    if (view.dragTo <= index && index < view.dragFrom)
                        return index + 1
                    return index
                }
                width: table.width
                height: view.rowHeight
                y: dragged ? view.dragY : slot * view.rowHeight
                z: dragged ? 2 : 1
                Behavior on y { enabled: !row.dragged; NumberAnimation { duration: 150 } }
                onActiveFocusChanged: if (activeFocus) view.keyRow = index
                onActivated: if (!view.screen.editing) view.screen.tapRow(0, row.index)
                onDeleteRequested: if (view.screen.editing) view.screen.deleteRow(row.index)
                onMoveRequested: (step) => {
                    const to = row.index + step
                    if (view.screen.editing && to >= 0 && to < view.cityRows.length) {
                        view.keyRow = to
                        view.screen.moveRow(row.index, to)
                    }
                }

                Rectangle {
                    anchors.fill: parent
                    color: row.dragged ? Qt.rgba(1, 1, 1, 0.12) : (rowTap.pressed ? Qt.rgba(1, 1, 1, 0.08) : "transparent")
                }
                Text {
                    objectName: "cityNameLabel"
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.text
                    color: row.modelData.color
                    font.pixelSize: 20
                    textFormat: Text.PlainText
                }
                MouseArea {
                        anchors.fill: parent
                    id: rowTap
                    enabled: !view.screen.editing
                    onClicked: view.screen.tapRow(0, row.index)
                    onPressAndHold: view.screen.longPress()
                }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: view.lineColor }

                // Editing: delete, and the handle that moves the row.
                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    visible: view.screen.editing
                    Rectangle {
                        objectName: "deleteButton"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 56; height: 32; radius: 6
                        color: "#FF3B30"
                        Text { anchors.centerIn: parent; text: "删除"; color: "white"; font.pixelSize: 15 }
                        MouseArea { anchors.fill: parent; onClicked: view.screen.deleteRow(row.index) }
                    }
                    Item {
                        objectName: "dragHandle"
                        width: 44; height: 44
                        Column {
                            anchors.centerIn: parent
                            spacing: 4
                            Repeater { model: 3; Rectangle { width: 20; height: 2; color: view.rowColor; opacity: 0.7 } }
                        }
                        DragHandler {
                            target: null
                            xAxis.enabled: false
                            onActiveChanged: {
                                if (active) {
                                    view.dragFrom = row.index
                                    view.dragTo = row.index
                                    view.dragY = row.index * view.rowHeight
                                    return
                                }
                                const from = view.dragFrom, to = view.dragTo
                                view.dragFrom = -1
                                view.dragTo = -1
                                if (from >= 0 && to !== from)
                                    view.screen.moveRow(from, to)
                            }
                            onTranslationChanged: {
                                if (!active)
                                    return
                                const last = view.cityRows.length - 1
                                view.dragY = Math.max(0, Math.min(last * view.rowHeight, row.index * view.rowHeight + translation.y))
                                view.dragTo = Math.round(view.dragY / view.rowHeight)
                            }
                        }
                    }
                }
            }
        }

        // The edit row, below a gap.
        KeyRow {
            objectName: "editRow"
            onActivated: view.screen.tapButton("editCell.editButton")
            y: view.cityRows.length * view.rowHeight + 22
            width: table.width
            height: view.rowHeight
            Rectangle { width: parent.width; height: 1; color: view.lineColor }
            Text {
                objectName: "editButton"
                anchors.centerIn: parent
                text: view.editRow ? view.editRow.text : ""
                color: view.rowColor
                font.pixelSize: 18
                textFormat: Text.PlainText
            }
            MouseArea { anchors.fill: parent; onClicked: view.screen.tapButton("editCell.editButton") }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: view.lineColor }
        }
    }
}
