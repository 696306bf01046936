import QtQuick

// The dark gradient behind the city list, the search and the settings.
Rectangle {
    property QtObject screen
    anchors.fill: parent
    gradient: Gradient {
        GradientStop { position: 0; color: screen ? screen.gradientTop : "black" }
        GradientStop { position: 1; color: screen ? screen.gradientBottom : "black" }
    }
}
