import QtQuick

// One city page: the background picture, the title bar (menu, city name, location mark, clock),
// the tip bubble, and the table of two full-height rows under the pull-down refresh header.
Item {
    id: view
    property QtObject page
    // Row 1 lies below the fold: it is made once the first page is on screen.
    property bool complete: true
    readonly property real titleHeight: 64
    // Each row fills the page below the title bar, at whatever size the window has.
    readonly property real rowHeight: height - titleHeight
    readonly property QtObject header: page ? page.el("header") : null
    readonly property real pullThreshold: 60

    // Every refresh shows the header's refreshing state, whatever started it (the page appearing,
    // a key, a pull, coming back to the window): the table moves down to bring the header into view
    // and back up once the refresh has ended.
    readonly property bool refreshing: header !== null && header.state === "refreshing"
    function revealHeader() {
        if (table.dragging)
            return
        if (refreshing && table.contentY > -refreshHeader.height) {
            reveal.to = -refreshHeader.height
            reveal.restart()
        } else if (!refreshing && (reveal.running || table.contentY < 0)) {
            // Also when a quick refresh ends before the header has come down.
            reveal.to = 0
            reveal.restart()
        }
    }
    onRefreshingChanged: revealHeader()
    Component.onCompleted: {
        laidOutRowHeight = rowHeight
        if (refreshing)
            revealHeader()
    }
    NumberAnimation { id: reveal; target: table; property: "contentY"; duration: 200; easing.type: Easing.OutCubic }

    function showRow(row) {
        scroll.to = Math.max(0, Math.min(row * view.rowHeight, table.contentHeight - table.height))
        scroll.restart()
    }
    NumberAnimation { id: scroll; target: table; property: "contentY"; duration: 300; easing.type: Easing.OutCubic }
    // A resize keeps the row that was in view in view.
    property real laidOutRowHeight: 0
    onRowHeightChanged: {
        if (laidOutRowHeight > 0 && table.contentY > 0 && !table.moving && !scroll.running)
            table.contentY = Math.min(table.contentY * rowHeight / laidOutRowHeight, Math.max(0, 2 * rowHeight - table.height))
        laidOutRowHeight = rowHeight
    }

    VImage {
        objectName: "bgImageView"
        anchors.fill: parent
        element: view.page ? view.page.el("bgImageView") : null
        fillMode: Image.PreserveAspectCrop
    }

    // The table: row 0 the weather, row 1 the forecast. Pulling past its top shows the header.
    Flickable {
        id: table
        objectName: "tableView"
        x: 0; y: view.titleHeight
        width: view.width; height: view.height - view.titleHeight
        contentWidth: width
        contentHeight: view.rowHeight * 2
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        // While refreshing, the header stays in view above the rows.
        topMargin: view.header && view.header.state === "refreshing" ? refreshHeader.height : 0
        Behavior on topMargin { NumberAnimation { duration: 200 } }

        onContentYChanged: {
            if (dragging && view.page)
                view.page.pull(contentY < -(topMargin + view.pullThreshold))
        }
        onDraggingChanged: {
            if (!dragging && view.page)
                view.page.release()
        }

        Item {
            id: refreshHeader
            objectName: "refreshHeader"
            y: -height
            width: table.width
            height: 60
            // Out of view until a refresh: made with row 1, once the first page is on screen (its
            // face and size are the page's only ones not already in use).
            Loader {
                anchors.centerIn: parent
                active: view.complete
                sourceComponent: VLabel {
                    objectName: "headerStateLabel"
                    horizontalAlignment: Text.AlignHCenter
                    lineHeight: 1.3
                    element: view.page ? view.page.el("header.stateLabel") : null
                }
            }
        }

        WeatherCell {
            objectName: "weatherCell"
            y: 0
            width: table.width
            height: view.rowHeight
            page: view.page
            TapHandler { onTapped: { view.page.tapPage(); view.page.tapRow(0) } }
        }
        Loader {
            y: view.rowHeight
            width: table.width
            height: view.rowHeight
            active: view.complete
            sourceComponent: DetailCell {
                objectName: "detailCell"
                page: view.page
                TapHandler { onTapped: { view.page.tapPage(); view.page.tapRow(1) } }
            }
        }
    }

    // --- Title bar ---------------------------------------------------------------------------
    VPanel {
        id: titleBar
        objectName: "titleView"
        width: view.width
        height: view.titleHeight
        element: view.page ? view.page.el("titleView") : null
        TapHandler { onTapped: view.page.tapPage() }

        Item {
            id: menuButton
            objectName: "menuButton"
            x: 6; y: 20
            width: 44; height: 40
            VImage {
                objectName: "menuImageView"
                anchors.centerIn: parent
                width: 24; height: 24
                element: view.page ? view.page.el("menuImageView") : null
            }
            TapHandler { onTapped: { view.page.tapPage(); view.page.tapMenu() } }
        }
        VLabel {
            id: placeLabel
            objectName: "placeLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 24
            size: 22
            element: view.page ? view.page.el("placeLabel") : null
        }
        VImage {
            objectName: "locationImageView"
            anchors.right: placeLabel.left
            anchors.rightMargin: 4
            anchors.verticalCenter: placeLabel.verticalCenter
            width: 16; height: 16
            element: view.page ? view.page.el("locationImageView") : null
        }
        VLabel {
            objectName: "timeLabel"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: placeLabel.verticalCenter
            size: 16
            element: view.page ? view.page.el("timeLabel") : null
        }
    }

    // The tip bubble, pointing at the menu button.
    VImage {
        objectName: "dialogImageView"
        x: 10; y: view.titleHeight - 6
        width: 150; height: 56
        element: view.page ? view.page.el("dialogImageView") : null
    }
}
