import QtQuick

// Runs an element's fades on the item it sits in: an alpha set outright jumps, a fade animates after
// its delay. An item made while a fade is under way (a page's drawing comes after its controller
// started its fades) joins the fade where it stands.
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
    function join() {
        run.stop()
        if (!element || !target)
            return
        const fade = element.fadeInProgress()
        if (!fade.running) {
            target.opacity = element.opacity
            return
        }
        target.opacity = fade.at
        pause.duration = fade.wait
        move.to = fade.to
        move.duration = fade.left
        run.start()
    }
    onElementChanged: join()
    Component.onCompleted: join()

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
