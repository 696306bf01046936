import QtQuick

// A switch element: shows the state the controller holds and reports the user's flips; the
// controller may put it back (a refusal), and the knob follows.
Item {
    id: control
    property bool on: false
    signal flipped(bool on)
    width: 51; height: 31

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: control.on ? "#4CD964" : "#33FFFFFF"
        border.color: control.on ? "#4CD964" : "#66FFFFFF"
        Behavior on color { ColorAnimation { duration: 150 } }
    }
    Rectangle {
        id: knob
        width: control.height - 4; height: width
        radius: width / 2
        y: 2
        x: control.on ? control.width - width - 2 : 2
        color: "white"
        Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
    }
    MouseArea { anchors.fill: parent; onClicked: control.flipped(!control.on) }
}
