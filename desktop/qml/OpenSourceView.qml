import QtQuick

// The open-source notices: the bundled page as rich text; its links open in the desktop's browser.
FocusScope {
    id: view
    property QtObject screen

    Keys.onEscapePressed: screen.escape()
    // The arrows and Page Up/Down scroll the notices.
    Keys.onPressed: (event) => {
        const line = 40
        let to = page.contentY
        switch (event.key) {
        case Qt.Key_Down: to += line; break
        case Qt.Key_Up: to -= line; break
        case Qt.Key_PageDown: case Qt.Key_Space: to += page.height - line; break
        case Qt.Key_PageUp: to -= page.height - line; break
        case Qt.Key_Home: to = 0; break
        case Qt.Key_End: to = page.contentHeight; break
        default: return
        }
        page.contentY = Math.max(0, Math.min(to, Math.max(0, page.contentHeight - page.height)))
        event.accepted = true
    }

    ScreenBackground { screen: view.screen }

    NavBar {
        id: bar
        screen: view.screen
        tint: view.screen ? view.screen.gradientTop : "transparent"
        titleElement: view.screen ? view.screen.el("titleLabel") : null
    }
    IconButton {
        objectName: "closeButton"
        x: 8; y: 20
        iconSize: 18
        element: view.screen ? view.screen.el("closeButton") : null
        onClicked: view.screen.tapButton("closeButton")
    }

    Flickable {
        id: page
        y: bar.height
        width: view.width
        height: view.height - y
        contentWidth: width
        contentHeight: notices.height + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Text {
            id: notices
            objectName: "notices"
            x: 16; y: 8
            width: page.width - 32
            text: view.screen ? view.screen.html : ""
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            color: "white"
            linkColor: "#9CC8FF"
            font.pixelSize: 14
            onLinkActivated: (link) => view.screen.openLink(link)
            HoverHandler { cursorShape: notices.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor }
        }
    }
}
