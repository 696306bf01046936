// velmora-widget-card: the today card's window. velmora-widget starts it in its own place (the same
// process, its name kept) when no status line is asked for, so that the status lines a bar runs every
// few seconds load neither Qt Quick nor the GUI libraries.
#include "CardPosition.h"
#include "CardUpdates.h"
#include "CountingHttpClient.h"
#include "PoemPainter.h"
#include "WidgetCard.h"

#include "core/NetworkManager.h"
#include "core/SettingsKeys.h"
#include "platform/qt/QtPlatform.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

using namespace velmora;

namespace {

int showCard(int argc, char **argv, const std::string &screenshot)
{
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("velmora-widget"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tallowmere.Velmora.Widget"));

    const Locations locations = Locations::fromProcessEnvironment();
    NetworkManager::Configuration service = NetworkManager::loadConfigurationFromProcessEnvironment(locations);
    CountingHttpClient http([caFile = service.caFile, gateway = service.localGateway] {
        QtHttpClient::Options httpOptions;
        httpOptions.caFile = caFile;
        httpOptions.localGateway = gateway;
        return std::make_unique<QtHttpClient>(httpOptions);
    });
    QtPlatform::Options parts;
    parts.locations = locations;
    parts.service = std::move(service.endpoints);
    parts.http = &http;
    QtPlatform real(std::move(parts));
    Platform &platform = real.platform;
    QtPictures &pictures = *real.qtPictures();

    const QString song = WidgetCard::installedSongFamily();
    QGuiApplication::setFont(QFont(song));
    WidgetCard card(platform, pictures, song);

    QQmlApplicationEngine engine;
    int warnings = 0;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError> &list) {
        warnings += static_cast<int>(list.size());
        for (const auto &warning : list)
            std::fprintf(stderr, "%s\n", qPrintable(warning.toString()));
    });
    engine.addImageProvider(QStringLiteral("poem"), new PoemImageProvider(song));
    engine.setInitialProperties({{QStringLiteral("card"), QVariant::fromValue<QObject *>(&card)}});
    engine.load(QUrl(QStringLiteral("qrc:/velmora-widget/WidgetCard.qml")));
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window) {
        std::fprintf(stderr, "velmora-widget: the card's layout could not be loaded\n");
        return 1;
    }

    // Opens where the user left it. A screenshot neither moves the card nor keeps its place.
    std::optional<CardPosition> position;
    if (screenshot.empty() && !locations.stateRoot.empty()) {
        position.emplace(*window, locations.stateRoot / "velmora-widget.plist");
        position->restore();
        QObject::connect(&application, &QCoreApplication::aboutToQuit, &*position, [&] { position->save(); });
    }
    QObject::connect(&card, &WidgetCard::closeRequested, &application, [] { QCoreApplication::quit(); });

    // Stays current while on screen: a timer, the system's resume, another widget city in the file.
    std::string updatesProblem;
    const CardUpdates::Options updateOptions = CardUpdates::optionsFromEnvironment(&updatesProblem);
    if (!updatesProblem.empty())
        std::fprintf(stderr, "velmora-widget: %s\n", updatesProblem.c_str());
    CardUpdates updates(platform.clock, real.fileSettings()->suiteFile(keys::suiteName), updateOptions, [&] { card.stillInView(); },
                        [&] { card.settingsChanged(); });

    // Coming into view: shown at start, restored from the task bar, shown again after being hidden.
    bool inView = false;
    const auto visibilityChanged = [&](QWindow::Visibility visibility) {
        const bool nowInView = visibility != QWindow::Hidden && visibility != QWindow::Minimized;
        if (nowInView && !inView)
            card.appeared();
        inView = nowInView;
    };
    QObject::connect(window, &QWindow::visibilityChanged, visibilityChanged);
    window->show();
    visibilityChanged(window->visibility());
    updates.start();

    if (!screenshot.empty()) {
        const QString file = QFileInfo(QString::fromStdString(screenshot)).absoluteFilePath();
        // Once the weather is in (or the request failed), let the pictures load and a frame draw.
        auto *poll = new QTimer(&application);
        poll->setInterval(50);
        QObject::connect(poll, &QTimer::timeout, [&, poll, file] {
            if (http.inFlight() > 0)
                return;
            poll->stop();
            QTimer::singleShot(300, &application, [&, file] {
                const QImage shot = window->grabWindow();
                if (shot.isNull() || !QDir().mkpath(QFileInfo(file).absolutePath()) || !shot.save(file, "PNG")) {
                    std::fprintf(stderr, "velmora-widget: cannot save %s\n", qPrintable(file));
                    QCoreApplication::exit(1);
                    return;
                }
                QCoreApplication::exit(warnings > 0 ? 1 : 0);
            });
        });
        poll->start();
    }
    return QGuiApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    // velmora-widget has checked the arguments: none, or --screenshot FILE.
    std::string screenshot;
    if (argc == 3 && std::string_view(argv[1]) == "--screenshot") {
        screenshot = argv[2];
    } else if (argc != 1) {
        std::fputs("Usage: velmora-widget-card [--screenshot FILE.png] (velmora-widget runs it)\n", stderr);
        return 2;
    }
    return showCard(argc, argv, screenshot);
}
