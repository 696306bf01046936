import QtQuick

// A label element: text, colour, font, visibility and fades. `caption` is the layout's own text for
// labels the program only colours.
Text {
    id: label
    property QtObject element
    property string caption: ""
    property int size: 16

    text: caption !== "" ? caption : (element ? element.text : "")
    color: element ? element.color : "black"
    visible: element ? element.visible : true
    font.family: element && element.fontFamily !== "" ? element.fontFamily : Qt.application.font.family
    font.pixelSize: element && element.fontSize > 0 ? element.fontSize : size
    textFormat: Text.PlainText

    Fader { element: label.element }
}
