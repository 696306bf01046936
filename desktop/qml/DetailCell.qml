import QtQuick

// Row 1: the forecast on a rounded panel, one column a day, and the lower couplet written across.
Item {
    id: cell
    property QtObject page
    function el(name) { return page ? page.el("detailCell." + name) : null }
    // The days' element names ("1st", "2nd", …), as many as the page's forecast has.
    readonly property var ordinals: page ? page.forecastDays : []

    VPanel {
        id: detailView
        objectName: "detailView"
        x: 16; y: 24
        width: parent.width - 32
        height: 250
        radius: 5
        element: cell.el("detailView")

        VPanel {
            objectName: "titleView1st"
            width: parent.width
            height: 40
            radius: 5
            element: cell.el("titleView1st")
            VLabel {
                objectName: "title1stLabel"
                anchors.centerIn: parent
                element: cell.el("title1stLabel")
                size: 17
            }
        }

        Row {
            y: 56
            x: 4
            Repeater {
                model: cell.ordinals.length
                Column {
                    required property int index
                    width: (detailView.width - 8) / Math.max(1, cell.ordinals.length)
                    spacing: 18
                    // A column is narrow (one day of the panel's width): a date of five characters
                    // ("十二月十四") or a long range is set smaller to fit, never into its neighbour.
                    VLabel {
                        objectName: "date" + cell.ordinals[parent.index]
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: parent.width - 4
                        horizontalAlignment: Text.AlignHCenter
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 9
                        element: cell.el("date" + cell.ordinals[parent.index]); size: 13
                    }
                    VLabel {
                        objectName: "weather" + cell.ordinals[parent.index]
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: parent.width - 2
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        element: cell.el("weather" + cell.ordinals[parent.index]); size: 15
                    }
                    VLabel {
                        objectName: "temp" + cell.ordinals[parent.index]
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: parent.width - 4
                        horizontalAlignment: Text.AlignHCenter
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 9
                        element: cell.el("temp" + cell.ordinals[parent.index]); size: 13
                    }
                }
            }
        }
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: detailView.bottom
        anchors.topMargin: (parent.height - detailView.y - detailView.height - height) / 2
        spacing: 22
        VLabel {
            objectName: "lowerPoemFirstLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            element: cell.el("poemFirstLabel"); size: 24
        }
        VLabel {
            objectName: "lowerPoemSecondLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            element: cell.el("poemSecondLabel"); size: 24
        }
    }
}
