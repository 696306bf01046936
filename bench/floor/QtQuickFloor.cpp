// The floor of the window's start-up timings: a bare Qt Quick window that loads one QML file (a
// Window with a Text, compiled in like the window's layouts), draws its first frame and exits. The
// window's start to its first page is measured against it (scripts/bench.sh).
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/floor/QtQuickFloor.qml")));
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 1;
    // Exits once the first frame is on screen, as `velmora --quit-after-first-page` does.
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [] { QCoreApplication::exit(0); },
                     Qt::QueuedConnection);
    return QGuiApplication::exec();
}
