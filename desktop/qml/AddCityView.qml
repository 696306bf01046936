import QtQuick

// The city search: a field that takes the desktop's input method (Chinese included) and a cancel
// button, then the loading row, the results or "无可用城市". Enter searches, Escape cancels, the
// arrow keys pick a result and Enter then adds it.
FocusScope {
    id: view
    property QtObject screen
    readonly property real rowHeight: 52
    readonly property color rowColor: screen ? screen.rowColor : "white"
    readonly property color lineColor: Qt.rgba(rowColor.r, rowColor.g, rowColor.b, 0.25)
    readonly property var rows: screen ? screen.rows : []
    // The result the arrow keys point at; -1: none, Enter searches.
    property int picked: -1
    onRowsChanged: picked = -1

    function movePick(step) {
        const selectable = []
        for (let i = 0; i < rows.length; ++i)
            if (rows[i].selectable)
                selectable.push(i)
        if (selectable.length === 0)
            return
        const at = selectable.indexOf(picked)
        if (at < 0)
            picked = step > 0 ? selectable[0] : selectable[selectable.length - 1]
        else
            picked = selectable[Math.max(0, Math.min(selectable.length - 1, at + step))]
    }

    ScreenBackground { screen: view.screen }

    // The search bar.
    Item {
        id: bar
        y: 20
        width: view.width
        height: 52
        Rectangle {
            id: fieldBox
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 20 - cancel.width
            height: 34
            radius: 8
            color: Qt.rgba(1, 1, 1, 0.14)
            Text {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                text: view.screen && view.screen.placeholder !== "" ? view.screen.placeholder : "城市名称，如 杭州"
                color: Qt.rgba(1, 1, 1, 0.45)
                font.pixelSize: 16
                visible: field.text === "" && field.preeditText === ""
            }
            TextInput {
                id: field
                objectName: "searchField"
                x: 12
                width: parent.width - 24
                anchors.verticalCenter: parent.verticalCenter
                color: "white"
                selectionColor: "#4A90E2"
                font.pixelSize: 16
                focus: true
                clip: true
                inputMethodHints: Qt.ImhNoPredictiveText
                onTextChanged: { view.picked = -1; view.screen.editSearchText(text) }
                Keys.onReturnPressed: view.enter()
                Keys.onEnterPressed: view.enter()
                Keys.onEscapePressed: view.screen.cancelSearch()
                Keys.onDownPressed: view.movePick(1)
                Keys.onUpPressed: view.movePick(-1)
            }
            MouseArea { anchors.fill: parent; onClicked: field.forceActiveFocus() }
        }
        KeyRow {
            id: cancel
            objectName: "cancelButton"
            onActivated: view.screen.cancelSearch()
            anchors.right: parent.right
            width: 60; height: parent.height
            Text { anchors.centerIn: parent; text: "取消"; color: "white"; font.pixelSize: 17 }
            MouseArea { anchors.fill: parent; onClicked: view.screen.cancelSearch() }
        }
    }

    function enter() {
        // Enter adds the picked result, otherwise searches; while the input method composes, it is
        // the input method's key.
        if (field.preeditText !== "")
            return
        if (picked >= 0 && picked < rows.length && rows[picked].selectable)
            screen.tapRow(0, picked)
        else
            screen.search()
    }

    Flickable {
        id: table
        objectName: "resultTable"
        y: bar.y + bar.height + 4
        width: view.width
        height: view.height - y
        contentWidth: width
        contentHeight: view.rows.length * view.rowHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            width: table.width
            Repeater {
                model: view.rows
                Item {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "resultRow" + index
                    width: table.width
                    height: view.rowHeight
                    Rectangle {
                        anchors.fill: parent
                        color: view.picked === row.index || rowTap.pressed ? Qt.rgba(1, 1, 1, 0.14) : "transparent"
                    }
                    Text {
                        objectName: "resultLabel"
                        x: 20
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData.text
                        color: view.rowColor
                        opacity: row.modelData.type === "loading" ? 0.7 : 1
                        font.pixelSize: 18
                        textFormat: Text.PlainText
                    }
                    // The loading row turns a small ring while the answer is out.
                    Rectangle {
                        visible: row.modelData.type === "loading"
                        anchors.right: parent.right
                        anchors.rightMargin: 20
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18; height: 18; radius: 9
                        color: "transparent"
                        border.color: view.rowColor; border.width: 2
                        opacity: 0.6
                        Rectangle { width: 6; height: 6; radius: 3; color: view.rowColor; x: 6; y: -2 }
                        RotationAnimation on rotation { from: 0; to: 360; duration: 900; loops: Animation.Infinite; running: row.visible }
                    }
                    MouseArea {
                        anchors.fill: parent
                        id: rowTap
                        enabled: row.modelData.selectable
                        onClicked: view.screen.tapRow(0, row.index)
                    }
                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: view.lineColor }
                }
            }
        }
    }
}
