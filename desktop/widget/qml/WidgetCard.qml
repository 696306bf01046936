import QtQuick

// The today card: city, temperature, today's range and the weather icon on a dark ground, the poem
// picture at the right edge. A tap anywhere opens the application; dragging moves the card; the
// close control in the corner, the menu of a right click (or the Menu key) and Escape close it.
Window {
    id: window
    required property QtObject card

    width: card.preferredWidth
    height: card.preferredHeight
    minimumWidth: width; maximumWidth: width
    minimumHeight: height; maximumHeight: height
    flags: Qt.Window | Qt.FramelessWindowHint
    title: "Velmora"
    color: "#18212c"

    // One row of the card's menu.
    component MenuRow: Rectangle {
        id: row
        property alias text: label.text
        property bool current: false
        signal entered()
        signal chosen()
        width: parent ? parent.width : 0
        height: 28
        radius: 3
        color: current ? "#d5dde6" : "transparent"
        Text {
            id: label
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            color: "#18212c"
            font.pixelSize: 14
            textFormat: Text.PlainText
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onContainsMouseChanged: if (containsMouse) row.entered()
            onClicked: row.chosen()
        }
    }

    Item {
        id: content
        objectName: "content"
        anchors.fill: parent
        anchors.topMargin: window.card.marginTop
        anchors.leftMargin: window.card.marginLeft
        anchors.bottomMargin: window.card.marginBottom
        anchors.rightMargin: window.card.marginRight
        focus: true
        Keys.onEscapePressed: window.card.close()
        Keys.onMenuPressed: menu.openAt(width / 2, height / 2)
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
                menu.openAt(width / 2, height / 2)
                event.accepted = true
            }
        }

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: "#1f2b3a" }
                GradientStop { position: 1; color: "#141b24" }
            }
        }

        VLabel {
            objectName: "nameLabel"
            element: window.card.el("nameLabel")
            x: 16; y: 10
            width: poem.visible ? poem.x - x - 8 : parent.width - 2 * x
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: "#e6ebf1"
            size: 16
        }
        Text {
            objectName: "temperature"
            text: window.card.temperature
            x: 14; y: 30
            color: "white"
            font.family: window.card.songFamily
            font.pixelSize: 46
            textFormat: Text.PlainText
        }
        Text {
            // Today's range in degrees ("-11°/1°").
            objectName: "tempTodayLabel"
            readonly property QtObject element: window.card.el("tempTodayLabel")
            text: window.card.range
            visible: window.card.problem === "" && (element ? element.visible : true)
            x: 16
            anchors.bottom: parent.bottom; anchors.bottomMargin: 10
            color: "#aebbc9"
            font.pixelSize: 15
            textFormat: Text.PlainText
        }
        Text {
            // Why there is no weather, in place of the range it would show.
            objectName: "problem"
            visible: text !== ""
            text: window.card.problem
            x: 16
            width: (poem.visible ? poem.x : parent.width) - x - 8
            anchors.bottom: parent.bottom; anchors.bottomMargin: 10
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: "#f0c8a0"
            font.pixelSize: 12
            textFormat: Text.PlainText
        }
        VImage {
            objectName: "weatherImageView"
            element: window.card.el("weatherImageView")
            width: 52; height: 52
            x: Math.max(118, (poem.visible ? poem.x : parent.width) - width - 26)
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: 6
        }
        Image {
            id: poem
            objectName: "poemImageView"
            visible: source.toString() !== ""
            source: window.card.poemSource
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: Math.round(height * 0.8)
            sourceSize: Qt.size(width * Screen.devicePixelRatio, height * Screen.devicePixelRatio)
            fillMode: Image.PreserveAspectFit
            cache: false
        }

        TapHandler { onTapped: window.card.tap() }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: (point) => menu.openAt(point.position.x, point.position.y)
        }
        DragHandler {
            target: null
            onActiveChanged: if (active) window.startSystemMove()
        }

        Rectangle {
            // The close control: always there, clearer under the pointer.
            id: closeControl
            objectName: "closeControl"
            width: 22; height: 22; radius: 11
            anchors.top: parent.top; anchors.right: parent.right
            anchors.margins: 4
            color: closeArea.containsMouse ? "#c0392b" : "#80141b24"
            opacity: closeArea.containsMouse ? 1 : 0.75
            Accessible.role: Accessible.Button
            Accessible.name: window.card.closeText
            Text {
                anchors.centerIn: parent
                text: "\u00d7"
                color: "white"
                font.pixelSize: 16
                textFormat: Text.PlainText
            }
            // A mouse area takes the press for itself: the card's tap and drag never see it.
            MouseArea {
                id: closeArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: window.card.close()
            }
        }

        MouseArea {
            // While the menu is open, a click beside it only closes the menu.
            objectName: "menuShade"
            anchors.fill: parent
            visible: menu.visible
            acceptedButtons: Qt.AllButtons
            onClicked: menu.visible = false
        }
        Rectangle {
            id: menu
            objectName: "menu"
            visible: false
            width: 112
            height: rows.height + 8
            radius: 4
            color: "#f4f6f8"
            border.color: "#8a97a6"
            property int current: 0
            readonly property var actions: [
                { text: window.card.openText, run: function() { window.card.tap() } },
                { text: window.card.closeText, run: function() { window.card.close() } }
            ]

            function openAt(px, py) {
                x = Math.max(0, Math.min(px, content.width - width))
                y = Math.max(0, Math.min(py, content.height - height))
                current = 0
                visible = true
                forceActiveFocus()
            }
            function activate(index) {
                visible = false
                content.forceActiveFocus()
                actions[index].run()
            }
            onVisibleChanged: if (!visible) content.forceActiveFocus()

            Keys.onEscapePressed: visible = false
            Keys.onUpPressed: current = (current + actions.length - 1) % actions.length
            Keys.onDownPressed: current = (current + 1) % actions.length
            Keys.onReturnPressed: activate(current)
            Keys.onEnterPressed: activate(current)
            Keys.onSpacePressed: activate(current)

            Column {
                id: rows
                x: 4; y: 4
                width: parent.width - 8
                MenuRow {
                    objectName: "menuItem0"
                    text: menu.actions[0].text
                    current: menu.current === 0
                    onEntered: menu.current = 0
                    onChosen: menu.activate(0)
                }
                MenuRow {
                    objectName: "menuItem1"
                    text: menu.actions[1].text
                    current: menu.current === 1
                    onEntered: menu.current = 1
                    onChosen: menu.activate(1)
                }
            }
        }
    }
}
