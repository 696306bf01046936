import QtQuick

// A label element: text, colour, font, visibility and fades. `caption`, when set, is shown instead of
// the element's text (a title the host hands over); page layouts set none: the controllers write
// every text a page shows, so the terminal prints the same.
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
    // Chinese and the digits need no shaping: without it the font's layout tables (a CJK face's are
    // large) are never read into memory. The text is drawn the same.
    font.preferShaping: false
    textFormat: Text.PlainText

    Fader { element: label.element }
}
