import QtQuick

// The today card: city, temperature, today's range and the weather icon on a dark ground, the poem
// picture at the right edge. A tap anywhere opens the application; dragging moves the card.
Window {
    id: window
    required property QtObject card

    width: card.preferredWidth
    height: card.preferredHeight
    minimumWidth: width; maximumWidth: width
    minimumHeight: height; maximumHeight: height
    flags: Qt.Window | Qt.FramelessWindowHint
    title: "Velmora"
    color: "#18212c"

    Item {
        id: content
        objectName: "content"
        anchors.fill: parent
        anchors.topMargin: window.card.marginTop
        anchors.leftMargin: window.card.marginLeft
        anchors.bottomMargin: window.card.marginBottom
        anchors.rightMargin: window.card.marginRight
        focus: true
        Keys.onEscapePressed: Qt.quit()

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: "#1f2b3a" }
                GradientStop { position: 1; color: "#141b24" }
            }
        }

        VLabel {
            objectName: "nameLabel"
            element: window.card.el("nameLabel")
            x: 16; y: 10
            width: poem.visible ? poem.x - x - 8 : parent.width - 2 * x
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: "#e6ebf1"
            size: 16
        }
        Text {
            objectName: "temperature"
            text: window.card.temperature
            x: 14; y: 30
            color: "white"
            font.family: window.card.songFamily
            font.pixelSize: 46
            textFormat: Text.PlainText
        }
        VLabel {
            objectName: "tempTodayLabel"
            element: window.card.el("tempTodayLabel")
            visible: window.card.problem === "" && (element ? element.visible : true)
            x: 16
            anchors.bottom: parent.bottom; anchors.bottomMargin: 10
            color: "#aebbc9"
            size: 15
        }
        Text {
            // Why there is no weather, in place of the range it would show.
            objectName: "problem"
            visible: text !== ""
            text: window.card.problem
            x: 16
            width: (poem.visible ? poem.x : parent.width) - x - 8
            anchors.bottom: parent.bottom; anchors.bottomMargin: 10
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: "#f0c8a0"
            font.pixelSize: 12
            textFormat: Text.PlainText
        }
        VImage {
            objectName: "weatherImageView"
            element: window.card.el("weatherImageView")
            width: 52; height: 52
            x: Math.max(118, (poem.visible ? poem.x : parent.width) - width - 26)
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: 6
        }
        Image {
            id: poem
            objectName: "poemImageView"
            visible: source.toString() !== ""
            source: window.card.poemSource
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: Math.round(height * 0.8)
            sourceSize: Qt.size(width * Screen.devicePixelRatio, height * Screen.devicePixelRatio)
            fillMode: Image.PreserveAspectFit
            cache: false
        }

        TapHandler { onTapped: window.card.tap() }
        DragHandler {
            target: null
            onActiveChanged: if (active) window.startSystemMove()
        }
    }
}
