import QtQuick

// The bare window of the floor: one text, nothing else.
Window {
    width: 414
    height: 736
    visible: true
    title: "floor"
    Text {
        anchors.centerIn: parent
        text: "Velmora"
    }
}
