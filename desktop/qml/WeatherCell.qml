import QtQuick

// Row 0: the double hour, the current temperature and condition, the upper couplet written
// vertically (one character a row, first line rightmost), and today's weather, wind and air.
Item {
    id: cell
    property QtObject page
    function el(name) { return page ? page.el("weatherCell." + name) : null }

    // The double hour, top left.
    Column {
        x: 28; y: 64 // below the tip bubble
        spacing: 6
        VLabel { objectName: "chineseTimeLabel"; element: cell.el("chineseTimeLabel"); size: 34 }
        VLabel { objectName: "chineseTimeDescription"; element: cell.el("chineseTimeDescription"); size: 15 }
    }

    // The upper couplet: two columns, right to left.
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 28
        y: 28
        spacing: 14
        layoutDirection: Qt.RightToLeft
        VLabel {
            objectName: "poemFirstLabel"
            element: cell.el("poemFirstLabel"); size: 24
            horizontalAlignment: Text.AlignHCenter; lineHeight: 1.15
        }
        VLabel {
            objectName: "poemSecondLabel"
            element: cell.el("poemSecondLabel"); size: 24
            horizontalAlignment: Text.AlignHCenter; lineHeight: 1.15
        }
        VLabel {
            objectName: "poemThirdLabel"
            element: cell.el("poemThirdLabel"); size: 13
            horizontalAlignment: Text.AlignHCenter
        }
    }

    // Now: temperature and condition.
    Item {
        x: 28
        y: parent.height * 0.42
        width: parent.width / 2
        height: tempNow.height + weatherNow.height
        VLabel {
            id: tempNow
            objectName: "tempNowLabel"
            element: cell.el("tempNowLabel")
            size: 84
            font.weight: Font.Light
        }
        VLabel {
            objectName: "degreeLabel"
            anchors.left: tempNow.right
            anchors.top: tempNow.top
            anchors.topMargin: 10
            element: cell.el("degreeLabel")
            size: 36
        }
        VLabel {
            id: weatherNow
            objectName: "weatherNowLabel"
            anchors.top: tempNow.bottom
            element: cell.el("weatherNowLabel")
            size: 22
        }
    }

    // Today: "今" and "日" or "夜", condition, range, wind and air quality.
    Column {
        x: 28
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 36
        spacing: 8
        Row {
            spacing: 2
            VLabel { objectName: "jinLabel"; element: cell.el("jinLabel"); size: 18 }
            VLabel { objectName: "riyeLabel"; element: cell.el("riyeLabel"); size: 18 }
            Item { width: 12; height: 1 }
            VLabel { objectName: "weatherTodayLabel"; element: cell.el("weatherTodayLabel"); size: 18 }
            Item { width: 12; height: 1 }
            VLabel { objectName: "tempTodayLabel"; element: cell.el("tempTodayLabel"); size: 18 }
        }
        Row {
            spacing: 12
            VLabel { objectName: "windDirectionLabel"; element: cell.el("windDirectionLabel"); size: 15 }
            VLabel { objectName: "windSCLabel"; element: cell.el("windSCLabel"); size: 15 }
            VLabel { objectName: "aqiLabel"; element: cell.el("aqiLabel"); size: 15 }
        }
    }
}
