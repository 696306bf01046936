// The floor of the window's particle timings: Qt's own particle system (QtQuick.Particles) at the
// rate of the window's heaviest snow, running until it is stopped. scripts/bench.sh measures the
// processor time it takes over the same seconds as the window's snow.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/floor/QtParticlesFloor.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return QGuiApplication::exec();
}
