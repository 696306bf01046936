import QtQuick

// A row, switch row or button the keyboard reaches: Tab and Shift+Tab or the arrow keys move
// between them, Enter or Space uses the one with the focus (which shows a frame), Delete asks it to
// go. A row scrolls its list to bring itself into view when the focus lands on it.
Item {
    id: target
    signal activated()
    signal deleteRequested()
    // Ctrl+Up and Ctrl+Down: move this row up or down (a list in editing).
    signal moveRequested(int step)
    // Whether Tab and the arrows stop here.
    property bool reachable: true

    activeFocusOnTab: reachable && enabled && visible

    function step(forward) {
        const next = target.nextItemInFocusChain(forward)
        if (next && next !== target)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    Keys.onPressed: (event) => {
        const ctrl = (event.modifiers & Qt.ControlModifier) !== 0
        switch (event.key) {
        case Qt.Key_Return: case Qt.Key_Enter: case Qt.Key_Space:
            if (!event.isAutoRepeat)
                target.activated()
            event.accepted = true
            break
        case Qt.Key_Down: case Qt.Key_Right:
            if (ctrl && event.key === Qt.Key_Down) target.moveRequested(1); else target.step(true)
            event.accepted = true
            break
        case Qt.Key_Up: case Qt.Key_Left:
            if (ctrl && event.key === Qt.Key_Up) target.moveRequested(-1); else target.step(false)
            event.accepted = true
            break
        case Qt.Key_Delete:
            target.deleteRequested()
            event.accepted = true
            break
        }
    }

    onActiveFocusChanged: if (activeFocus) bringIntoView()
    function bringIntoView() {
        for (let up = target.parent; up; up = up.parent) {
            if (up.contentItem !== undefined && up.contentY !== undefined && up.flickableDirection !== undefined) {
                const y = target.mapToItem(up.contentItem, 0, 0).y
                if (y < up.contentY)
                    up.contentY = Math.max(0, y)
                else if (y + target.height > up.contentY + up.height)
                    up.contentY = Math.min(y + target.height - up.height, Math.max(0, up.contentHeight - up.height))
                return
            }
        }
    }

    // The focus frame, above what the row draws.
    Rectangle {
        anchors.fill: parent
        anchors.margins: 1
        z: 100
        visible: target.activeFocus
        color: Qt.rgba(1, 1, 1, 0.08)
        border.color: "#8FC1FF"
        border.width: 2
        radius: 4
    }
}
