import QtQuick

// The window: the launch gradient while the page container loads, then the pages, the particles
// and the dialog.
Window {
    id: window
    required property QtObject app

    // Fitted to the screen, or as the user left it; resizable down to a phone's size.
    x: app.windowX
    y: app.windowY
    width: app.windowWidth
    height: app.windowHeight
    minimumWidth: app.minimumWidth
    minimumHeight: app.minimumHeight
    visible: true
    Component.onCompleted: if (app.windowMaximized) showMaximized()
    title: Qt.application.displayName
    color: "black"

    // A dialog or a screen above takes every press, drag and wheel turn over its area: in Qt Quick
    // the pointer handlers under an item that accepted a press still see it, so what lies below is
    // switched off rather than only covered.
    readonly property bool dialogShown: app.host.alertShown

    Loader {
        id: rootLoader
        objectName: "rootLoader"
        anchors.fill: parent
        asynchronous: true
        focus: true
        enabled: !window.dialogShown && !screensView.busy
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

    // The self-test's check of the layouts no start compiles: the errors, if any.
    function compileLayouts() {
        const errors = screensView.compileLayouts()
        const dialog = Qt.createComponent("AlertDialog.qml")
        if (dialog.status !== Component.Ready) {
            console.warn(dialog.errorString())
            errors.push(dialog.errorString())
        }
        return errors
    }

    // The city list, the search, the settings and what they open, above the pages.
    ScreensView {
        id: screensView
        anchors.fill: parent
        screens: window.app.screens
        enabled: !window.dialogShown
        onEmptied: rootLoader.forceActiveFocus()
    }

    // Ctrl+L the city list, Ctrl+, the settings, Ctrl+Q quits (Escape closes a screen: each
    // screen's own key).
    Shortcut {
        sequence: "Ctrl+L"
        enabled: !window.dialogShown && !screensView.busy
        onActivated: window.app.openCityList()
    }
    Shortcut {
        sequence: "Ctrl+,"
        enabled: !window.dialogShown && !screensView.busy
        onActivated: window.app.openSettings()
    }
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: Qt.quit()
    }

    // What had the keyboard last, outside the dialog: it gets it back when the dialog closes.
    // (The layers below lose it to the window while they are switched off.)
    property Item lastFocus: null
    function inDialog(item) {
        for (let up = item; up; up = up.parent)
            if (up === dialogLoader)
                return true
        return false
    }
    onActiveFocusItemChanged: {
        const item = activeFocusItem
        if (item && item !== contentItem && !inDialog(item))
            lastFocus = item
    }
    function restoreFocus() {
        const now = activeFocusItem
        // Something the dialog's button opened took the keyboard already.
        if (now && now !== contentItem && !inDialog(now))
            return
        const back = lastFocus
        if (back && back.visible && back.enabled)
            back.forceActiveFocus()
        else if (screensView.busy)
            screensView.focusTop()
        else
            rootLoader.forceActiveFocus()
    }

    // The dialog's layout is compiled and made for the first alert, then kept.
    Loader {
        id: dialogLoader
        objectName: "dialogLoader"
        anchors.fill: parent
        function open() {
            if (status === Loader.Null)
                setSource("AlertDialog.qml", { host: window.app.host })
        }
        Connections {
            target: window.app.host
            function onAlertChanged() { if (window.app.host.alertShown) dialogLoader.open() }
        }
        Component.onCompleted: if (window.app.host.alertShown) open()
        Connections {
            target: dialogLoader.item
            function onFocusReleased() { window.restoreFocus() }
        }
    }
}
