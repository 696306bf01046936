// Pictures of the three particle layers, each stepped four seconds from the same seeded source at
// a fixed frame rate (stars until one is on screen) and drawn once by the window's particle layer: the way to compare how rain,
// snow and stars look before and after a change to the drawing. Prints, per picture, how many pixels
// the particles changed.
// usage: particle_shots OUTDIR   (QT_QUICK_BACKEND=software for Qt's software renderer)
#include "ParticleView.h"

#include "app/EmitterManager.h"
#include "app/ParticleEngine.h"
#include "platform/fake/FakeRandom.h"
#include "platform/qt/QtPictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>

using namespace velmora;

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: particle_shots OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral(".")))
        return 1;
    QtPictures pictures;
    constexpr double width = 414;
    const std::pair<const char *, std::optional<ParticleLayer>> layers[] = {
        {"rain", EmitterManager::rainLayer(EmitterManager::rainBirthRate("大雨"), width, pictures)},
        {"snow", EmitterManager::snowLayer(EmitterManager::snowBirthRate("大雪"), width, pictures)},
        {"stars", EmitterManager::starLayer(width, pictures)},
    };
    const QColor background(0x2b, 0x3a, 0x4a);
    for (const auto &[name, layer] : layers) {
        if (!layer) {
            std::fprintf(stderr, "particle_shots: no %s layer\n", name);
            return 1;
        }
        fake::FakeRandom random(20161225);
        ParticleEngine engine(*layer, random);
        // Four seconds, and for the rare stars until one is on screen (the same frame on every run).
        const auto onScreen = [&engine] {
            return std::count_if(engine.particles().begin(), engine.particles().end(), [](const Particle &p) {
                return p.x > 16 && p.x < 398 && p.y > 16 && p.y < 720 && p.alpha > 0.2;
            });
        };
        for (int frame = 0; frame < 240 * 60 && (frame < 240 || onScreen() < 1); ++frame)
            engine.step(1.0 / 60);
        QQuickWindow window;
        window.resize(414, 736);
        window.setColor(background);
        ParticleView view(window.contentItem());
        view.setSize(QSizeF(414, 736));
        view.show(&engine, &pictures);
        const QImage shot = window.grabWindow().convertToFormat(QImage::Format_RGB32);
        int changed = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                changed += shot.pixel(x, y) != background.rgb();
        const QString file = out.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        if (!shot.save(file))
            return 1;
        std::printf("%s: %zu particles, %d pixels changed, %s\n", name, engine.particles().size(), changed,
                    qPrintable(file));
    }
    return 0;
}
