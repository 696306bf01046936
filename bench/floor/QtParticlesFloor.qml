import QtQuick
import QtQuick.Particles

// Qt's own particle system at the window's heaviest snow: 150 births a second living 3.5 s, a
// 16-pixel sprite, over a window of the same size.
Window {
    width: 414
    height: 736
    visible: true
    color: "#2b3a4a"
    title: "particles floor"

    ParticleSystem { id: snow }
    ImageParticle {
        system: snow
        source: "qrc:/floor/Snow.png"
        alphaVariation: 0.75
    }
    Emitter {
        system: snow
        width: 414
        height: 1
        emitRate: 150
        lifeSpan: 3500
        lifeSpanVariation: 1000
        size: 16
        sizeVariation: 8
        velocity: AngleDirection { angle: 90; angleVariation: 90; magnitude: 20; magnitudeVariation: 200 }
        acceleration: PointDirection { x: 10; y: 70 }
    }
}
