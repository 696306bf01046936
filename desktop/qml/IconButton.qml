import QtQuick

// A tappable icon of the given element (an image view or a button with a picture); the keyboard
// reaches it and uses it too.
KeyRow {
    id: button
    property QtObject element
    property real iconSize: 22
    signal clicked()
    width: 44; height: 44
    onActivated: button.clicked()
    VImage {
        anchors.centerIn: parent
        width: button.iconSize; height: button.iconSize
        element: button.element
    }
    MouseArea { anchors.fill: parent; onClicked: button.clicked() }
}
