import QtQuick

// Runs an element's fades on the item it sits in: an alpha set outright jumps, a fade animates after
// its delay. The element keeps the end value, so an item made later starts where the fade ends.
Item {
    id: fader
    property QtObject element
    readonly property Item target: parent
    visible: false

    function jump() {
        run.stop()
        if (element && target)
            target.opacity = element.opacity
    }
    onElementChanged: jump()
    Component.onCompleted: jump()

    Connections {
        target: fader.element
        function onOpacitySet() { fader.jump() }
        function onFaded(to, duration, delay) {
            run.stop()
            pause.duration = delay * 1000
            move.to = to
            move.duration = duration * 1000
            run.start()
        }
    }
    SequentialAnimation {
        id: run
        PauseAnimation { id: pause }
        NumberAnimation { id: move; target: fader.target; property: "opacity" }
    }
}
