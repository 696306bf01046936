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
                    }
                }
            }
        }
    }
    Keys.onReturnPressed: host.alertButtonTapped(0)
    Keys.onEnterPressed: host.alertButtonTapped(0)
    Keys.onEscapePressed: if (host.alertButtons.length === 1) host.alertButtonTapped(0)

    // The keyboard goes back to what had it before the dialog (a page, a list, a search field):
    // the window keeps track of that.
    signal focusReleased()
    // Later in the same turn: the layers below are switched on again first.
    onVisibleChanged: visible ? forceActiveFocus() : Qt.callLater(focusReleased)
    Component.onCompleted: if (visible) forceActiveFocus()
}
