import QtQuick

// The screens opened above the pages, bottom to top: a presented screen rises from the bottom, a
// pushed one slides in from the right; a closing screen leaves the same way before it goes.
Item {
    id: stack
    objectName: "screensView"
    property QtObject screens
    property var items: []
    readonly property bool busy: items.length > 0
    signal emptied()

    // Each screen's layout is compiled when it first opens, not while the window starts. A screen of
    // kind K is drawn by KView.qml; the kinds come from the screen table.
    property var layouts: ({})
    function layoutFor(kind) {
        if (!kind)
            return null
        if (!layouts[kind])
            layouts[kind] = Qt.createComponent(kind + "View.qml")
        if (layouts[kind].status === Component.Error)
            console.warn(layouts[kind].errorString())
        return layouts[kind]
    }

    // The self-test's check of the layouts no start compiles: the errors, if any.
    function compileLayouts() {
        const errors = []
        for (const kind of (screens ? screens.kinds : [])) {
            const layout = layoutFor(kind)
            if (layout.status !== Component.Ready)
                errors.push(layout.errorString())
        }
        return errors
    }

    function sync() {
        const open = screens ? screens.screens : []
        const kept = []
        for (const item of items) {
            if (open.indexOf(item.screen) >= 0 && !item.leaving) {
                kept.push(item)
            } else if (!item.leaving) {
                item.leave()
            }
        }
        for (let i = 0; i < open.length; ++i) {
            const screen = open[i]
            if (kept.some(item => item.screen === screen))
                continue
            const frame = frameComponent.createObject(stack, { screen: screen, z: i + 1 })
            frame.enter()
            kept.push(frame)
        }
        // A screen now covered keeps in mind what had the keyboard on it.
        const focused = Window.activeFocusItem
        for (const item of kept)
            if (item !== kept[kept.length - 1] && focused && item.holds(focused))
                item.returnFocus = focused
        items = kept
        focusTop()
    }
    function focusTop() {
        const top = items.length > 0 ? items[items.length - 1] : null
        if (top)
            top.takeFocus()
        else
            stack.emptied()
    }

    Connections {
        target: stack.screens
        function onScreensChanged() { stack.sync() }
    }

    // Swallows the pointer while a screen is up or moving, so nothing reaches the pages below.
    MouseArea {
        anchors.fill: parent
        enabled: stack.busy
        hoverEnabled: stack.busy
        preventStealing: true
        onWheel: (wheel) => { wheel.accepted = true }
    }

    Component {
        id: frameComponent
        Item {
            id: frame
            property QtObject screen
            property bool leaving: false
            width: stack.width
            height: stack.height
            clip: true

            function enter() {
                if (screen.pushed) { x = width; slideIn.property = "x" } else { y = height; slideIn.property = "y" }
                slideIn.start()
            }
            function leave() {
                leaving = true
                slideIn.stop()
                move.property = screen.pushed ? "x" : "y"
                move.to = screen.pushed ? width : height
                slideOut.start()
            }
            property Item view: null
            property Item returnFocus: null
            function holds(item) {
                for (let up = item; up; up = up.parent)
                    if (up === frame)
                        return true
                return false
            }
            function takeFocus() {
                const back = returnFocus
                returnFocus = null
                if (back && back.visible && back.enabled && holds(back))
                    back.forceActiveFocus()
                else if (view)
                    view.forceActiveFocus()
            }
            Component.onCompleted: {
                const layout = stack.layoutFor(screen.kind)
                if (layout)
                    view = layout.createObject(frame, { screen: frame.screen, width: Qt.binding(() => frame.width),
                                                        height: Qt.binding(() => frame.height) })
            }

            NumberAnimation { id: slideIn; target: frame; to: 0; duration: 300; easing.type: Easing.OutCubic }
            SequentialAnimation {
                id: slideOut
                NumberAnimation { id: move; target: frame; duration: 250; easing.type: Easing.InCubic }
                ScriptAction { script: frame.destroy() }
            }
            // Nothing below a leaving screen's place reacts to it any more, and a covered screen
            // keeps out of the keyboard's way (Tab stays on the screen on top).
            enabled: !leaving && stack.items.length > 0 && stack.items[stack.items.length - 1] === frame
        }
    }
}
