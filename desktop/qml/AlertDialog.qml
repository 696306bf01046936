import QtQuick

// The window's dialog: the host's alert on screen, one at a time, above everything.
Item {
    id: dialog
    property QtObject host
    visible: host && host.alertShown
    objectName: "alertDialog"

    // Swallows the taps, drags and wheel turns meant for the pages below.
    MouseArea {
        anchors.fill: parent; hoverEnabled: true; preventStealing: true
        onWheel: (wheel) => { wheel.accepted = true }
    }
    Rectangle { anchors.fill: parent; color: "#66000000" }

    Rectangle {
        id: box
        width: Math.min(parent.width - 80, 270)
        height: content.height
        anchors.centerIn: parent
        radius: 12
        color: "#F2F2F2"
        Column {
            id: content
            width: parent.width
            Item { width: 1; height: 18 }
            Text {
                objectName: "alertTitle"
                width: parent.width; horizontalAlignment: Text.AlignHCenter
                text: dialog.host ? dialog.host.alertTitle : ""
                font.pixelSize: 17; font.bold: true; color: "black"
            }
            Item { width: 1; height: 6 }
            Text {
                objectName: "alertMessage"
                width: parent.width - 32; x: 16
                horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
                text: dialog.host ? dialog.host.alertMessage : ""
                font.pixelSize: 13; color: "black"
            }
            Item { width: 1; height: 18 }
            Rectangle { width: parent.width; height: 1; color: "#C8C7CC" }
            Row {
                width: parent.width
                Repeater {
                    model: dialog.host ? dialog.host.alertButtons : []
                    Item {
                        required property string modelData
                        required property int index
                        width: box.width / Math.max(1, dialog.host.alertButtons.length)
                        height: 44
                        Text {
                            objectName: "alertButton" + parent.index
                            anchors.centerIn: parent
                            text: parent.modelData
                            font.pixelSize: 17; color: "#007AFF"
                        }
                        TapHandler { onTapped: dialog.host.alertButtonTapped(parent.index) }
                        // The button the keyboard would press, when there is a choice.
                        Rectangle {
                            anchors.fill: parent
                            anchors.margins: 3
                            radius: 6
                            color: "transparent"
                            border.color: "#007AFF"
                            border.width: 1.5
                            visible: dialog.host.alertButtons.length > 1 && dialog.chosen === parent.index
                        }
                    }
                }
            }
        }
    }
    // The keyboard: Tab or the arrows choose a button (the first to begin with), Enter or Space
    // presses it; Escape closes a dialog of one button.
    property int chosen: 0
    Connections {
        target: dialog.host
        function onAlertChanged() { dialog.chosen = 0 }
    }
    function choose(step) {
        const count = host.alertButtons.length
        if (count > 0)
            chosen = (chosen + step + count) % count
    }
    Keys.onPressed: (event) => {
        switch (event.key) {
        case Qt.Key_Return: case Qt.Key_Enter: case Qt.Key_Space:
            if (!event.isAutoRepeat && host.alertButtons.length > 0)
                host.alertButtonTapped(Math.min(chosen, host.alertButtons.length - 1))
            break
        case Qt.Key_Tab: case Qt.Key_Right: case Qt.Key_Down: choose(1); break
        case Qt.Key_Backtab: case Qt.Key_Left: case Qt.Key_Up: choose(-1); break
        case Qt.Key_Escape: if (host.alertButtons.length === 1) host.alertButtonTapped(0); break
        default: return
        }
        event.accepted = true
    }

    // The keyboard goes back to what had it before the dialog (a page, a list, a search field):
    // the window keeps track of that.
    signal focusReleased()
    // Later in the same turn: the layers below are switched on again first.
    onVisibleChanged: visible ? forceActiveFocus() : Qt.callLater(focusReleased)
    Component.onCompleted: if (visible) forceActiveFocus()
}
