import QtQuick

// The launch screen: dark navy at the top to near-black at the bottom.
Rectangle {
    property color topColor
    property color bottomColor
    gradient: Gradient {
        GradientStop { position: 0; color: topColor }
        GradientStop { position: 1; color: bottomColor }
    }
}
