import QtQuick
import Velmora

// The page container: the page on screen and, while the user turns, the page coming in beside it;
// turned by dragging (mouse or touch) and by the keyboard. The particle layer lies above all pages.
Item {
    id: root
    objectName: "rootView"
    property QtObject app
    readonly property QtObject pager: app.pager

    // How far the pages are dragged; the page on screen sits at `offset`.
    property real offset: 0
    property bool settling: false
    property var items: ({})
    property int nextItemId: 0
    readonly property var shownItem: pager.current ? itemOf(pager.current) : null

    focus: true
    clip: true

    // Scrolls the page on screen to row 0 or row 1.
    function showRow(row) {
        if (shownItem)
            shownItem.showRow(row)
    }

    function itemOf(page) {
        for (const key in items)
            if (items[key].page === page)
                return items[key]
        return null
    }

    // Makes an item for every page the container shows and takes down the rest.
    function sync() {
        const wanted = [pager.current, pager.pending].filter(p => p !== null)
        for (const key in items) {
            if (wanted.indexOf(items[key].page) < 0) {
                items[key].destroy()
                delete items[key]
            }
        }
        for (const page of wanted) {
            if (itemOf(page) === null) {
                items[nextItemId++] = pageComponent.createObject(pages, { page: page })
            }
        }
        items = items
        place()
    }

    function place() {
        for (const key in items) {
            const item = items[key]
            if (item.page === pager.current)
                item.x = offset
            else
                item.x = pager.pendingForward ? offset + width : offset - width
        }
    }
    onOffsetChanged: place()
    onWidthChanged: place()

    Connections {
        target: root.pager
        function onPagesChanged() { root.sync() }
    }
    Component.onCompleted: sync()

    Component {
        id: pageComponent
        DataView {
            width: root.width; height: root.height; complete: root.app.firstPageShown
            // Drawn once into a texture of its own and shown from it while only the particles above
            // move: an OpenGL without a GPU otherwise fills every text and picture of the page again at
            // each particle frame. (Qt's software renderer redraws only what changed: no gain there.)
            layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        }
    }

    Item {
        id: pages
        anchors.fill: parent
    }

    // --- Turning -----------------------------------------------------------------------------

    function finishTurn(completed) {
        settle.stop()
        settling = false
        offset = 0
        pager.endTurn(completed)
    }

    function settleTo(target, completed) {
        settle.stop()
        settling = true
        settleMove.to = target
        settleMove.duration = Math.max(120, 300 * Math.abs(target - offset) / Math.max(1, width))
        settle.completed = completed
        settle.start()
    }

    SequentialAnimation {
        id: settle
        property bool completed
        NumberAnimation { id: settleMove; target: root; property: "offset"; easing.type: Easing.OutCubic }
        ScriptAction { script: root.finishTurn(settle.completed) }
    }

    function turnByKey(forward) {
        if (settling || pager.pending !== null || drag.active)
            return
        if (pager.beginTurn(forward))
            settleTo(forward ? -width : width, true)
    }

    // On the container, under the pages: handlers of parents see every press too, so a sideways
    // drag turns the page while the pages keep their taps and vertical scrolling.
    DragHandler {
        id: drag
        target: null
        yAxis.enabled: false
        property bool turning: false
        onActiveChanged: {
            if (active) {
                turning = false
                return
            }
            if (root.settling)
                return
            if (turning && root.pager.pending !== null) {
                const fast = Math.abs(centroid.velocity.x) > 600
                const far = Math.abs(root.offset) > root.width / 3
                const towards = root.pager.pendingForward ? centroid.velocity.x <= 0 : centroid.velocity.x >= 0
                if ((far || fast) && towards)
                    root.settleTo(root.pager.pendingForward ? -root.width : root.width, true)
                else
                    root.settleTo(0, false)
            } else {
                root.settleTo(0, false)
            }
        }
        onTranslationChanged: {
            if (!active || root.settling)
                return
            const dx = translation.x
            if (!turning && dx !== 0) {
                turning = true
                root.pager.beginTurn(dx < 0)
            }
            if (root.pager.pending === null)
                root.offset = dx / 4 // nothing that way: the page only gives a little
            else if (root.pager.pendingForward)
                root.offset = Math.max(-root.width, Math.min(0, dx))
            else
                root.offset = Math.min(root.width, Math.max(0, dx))
        }
    }

    ParticleView {
        id: particles
        objectName: "particles"
        anchors.fill: parent
        z: 10
        pager: root.pager
        // A page without rain, snow or stars has no layer to draw, not even a clear one.
        visible: running
    }

    Keys.onPressed: (event) => {
        switch (event.key) {
        case Qt.Key_Left: root.turnByKey(false); event.accepted = true; break
        case Qt.Key_Right: root.turnByKey(true); event.accepted = true; break
        case Qt.Key_Home: if (!root.settling && pager.pending === null) pager.goToPage(0); event.accepted = true; break
        case Qt.Key_End: if (!root.settling && pager.pending === null) pager.goToLastPage(); event.accepted = true; break
        case Qt.Key_F5: if (pager.current) pager.current.refresh(); event.accepted = true; break
        case Qt.Key_R:
            if (event.modifiers & Qt.ControlModifier) { if (pager.current) pager.current.refresh(); event.accepted = true }
            break
        case Qt.Key_Down: case Qt.Key_PageDown:
            root.showRow(1); event.accepted = true; break
        case Qt.Key_Up: case Qt.Key_PageUp:
            root.showRow(0); event.accepted = true; break
        }
    }
}
