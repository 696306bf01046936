import QtQuick

// An image element by picture name. Until the picture's file exists its place shows a plain block
// of the picture's colour (or nothing, for an unknown name). Runs fades and the flip transition.
Item {
    id: view
    property QtObject element
    property int fillMode: Image.PreserveAspectFit
    visible: element ? element.visible : true

    Rectangle {
        anchors.fill: parent
        visible: !view.element || view.element.source.toString() === ""
        color: view.element ? view.element.placeholder : "transparent"
    }
    Image {
        anchors.fill: parent
        // A hidden picture (the tip bubble, the location mark) is not decoded until it shows.
        source: view.element && view.element.visible ? view.element.source : ""
        fillMode: view.fillMode
        sourceSize: Qt.size(view.width, view.height)
        asynchronous: false
        smooth: true
    }

    transform: Rotation {
        id: flip
        origin.x: view.width / 2
        origin.y: view.height
        axis { x: 1; y: 0; z: 0 }
        angle: 0
    }
    NumberAnimation { id: flipping; target: flip; property: "angle"; easing.type: Easing.OutQuad }
    Connections {
        target: view.element
        function onTransitioned(kind, duration) {
            flipping.from = kind === "flipFromBottom" ? -90 : (kind === "flipFromTop" ? 90 : 0)
            flipping.to = 0
            flipping.duration = duration * 1000
            flipping.restart()
        }
    }
    Fader { element: view.element }
}
