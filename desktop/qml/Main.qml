import QtQuick

// The window: the launch gradient while the page container loads, then the pages, the particles
// and the dialog.
Window {
    id: window
    required property QtObject app

    width: app.windowWidth
    height: app.windowHeight
    minimumWidth: width; maximumWidth: width
    minimumHeight: height; maximumHeight: height
    visible: true
    title: "Velmora"
    color: "black"

    Loader {
        id: rootLoader
        objectName: "rootLoader"
        anchors.fill: parent
        asynchronous: true
        focus: true
        Component.onCompleted: setSource("RootView.qml", { app: window.app })
        onLoaded: window.app.rootLoaded()
    }

    LaunchView {
        objectName: "launchView"
        anchors.fill: parent
        topColor: window.app.launchTop
        bottomColor: window.app.launchBottom
        opacity: rootLoader.status === Loader.Ready ? 0 : 1
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
    }

    // The city list, the search, the settings and what they open, above the pages.
    ScreensView {
        anchors.fill: parent
        screens: window.app.screens
        onEmptied: rootLoader.forceActiveFocus()
    }

    AlertDialog {
        anchors.fill: parent
        host: window.app.host
    }
}
