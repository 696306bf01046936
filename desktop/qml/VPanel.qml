import QtQuick

// A plain view element: its background colour, visibility and fades.
Rectangle {
    id: panel
    property QtObject element
    color: element ? element.background : "transparent"
    visible: element ? element.visible : true
    Fader { element: panel.element }
}
