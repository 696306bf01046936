// velmora-widget: the today card of the widget city, on the desktop or as one status bar line.
#include "CountingHttpClient.h"
#include "PoemPainter.h"
#include "WidgetCard.h"

#include "core/NetworkManager.h"
#include "platform/BuiltInPictures.h"
#include "platform/NoLocationService.h"
#include "platform/PlistSettingsStore.h"
#include "platform/qt/QtHttpClient.h"
#include "platform/qt/QtRunLoop.h"
#include "platform/qt/QtUrlOpener.h"
#include "widget/StatusLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

constexpr const char *usage =
    "Usage: velmora-widget [--print | --json | --screenshot FILE.png]\n"
    "Shows today's weather of the widget city chosen in Velmora's settings.\n"
    "  --print              print one line for a status bar (polybar, i3blocks) and quit\n"
    "  --json               print one JSON object for a status bar (waybar) and quit\n"
    "  --screenshot FILE    draw the card, save it as a PNG picture once its weather is in, and quit\n"
    "Exit status of --print and --json: 0 with weather, 1 without (no widget city, or the service\n"
    "could not be reached), 2 for a usage error.\n";

struct Options {
    enum class Mode { card, print, json } mode = Mode::card;
    std::string screenshot;
};

std::optional<Options> parse(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--print" && options.mode == Options::Mode::card && options.screenshot.empty())
            options.mode = Options::Mode::print;
        else if (argument == "--json" && options.mode == Options::Mode::card && options.screenshot.empty())
            options.mode = Options::Mode::json;
        else if (argument == "--screenshot" && i + 1 < argc && options.mode == Options::Mode::card && options.screenshot.empty())
            options.screenshot = argv[++i];
        else
            return std::nullopt;
    }
    return options;
}

// A status bar may run this every few seconds: a request that hangs must not pile up processes.
constexpr auto statusTimeout = 10s;

// --print and --json: no window, no layouts; Qt's event loop and networking only when the cache is
// stale and a request has to be sent.
int printStatus(int argc, char **argv, bool json)
{
    const Locations locations = Locations::fromProcessEnvironment();
    PlistSettingsSystem settings(locations.configRoot);
    NotificationCenter notifications;
    SystemClock clock;
    SystemRandom random;
    NoLocationService location;
    BuiltInPictures pictures;
    std::optional<QCoreApplication> application;
    QtRunLoop runLoop; // nothing is posted before a request needs the event loop
    CountingHttpClient http(
        [&]() -> std::unique_ptr<HttpClient> {
            application.emplace(argc, argv);
            return std::make_unique<QtHttpClient>(QtHttpClient::Options{statusTimeout, 4 * 1024 * 1024});
        },
        [] { QCoreApplication::exit(0); });
    const Platform platform{settings, notifications, runLoop, clock, random, location, http, pictures, locations,
                            NetworkManager::loadFromProcessEnvironment(locations)};

    struct NoHost final : WidgetHost {
        void setPreferredContentSize(Size) override {}
    } host;
    TodayViewController card(platform, host);
    card.viewDidLoad();
    card.viewWillAppear();
    if (http.inFlight() > 0)
        QCoreApplication::exec();

    const auto status = StatusLine::of(card);
    const std::string line = json ? StatusLine::jsonLine(status) : StatusLine::printLine(status);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    if (!status.hasWeather)
        std::fprintf(stderr, "velmora-widget: %s\n",
                     status.cssClass == "nocity" ? "no widget city is chosen in Velmora's settings"
                                                 : "the weather service gave no weather");
    return status.hasWeather ? 0 : 1;
}

int showCard(int argc, char **argv, const Options &options)
{
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("velmora-widget"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tallowmere.Velmora.Widget"));

    const Locations locations = Locations::fromProcessEnvironment();
    PlistSettingsSystem settings(locations.configRoot);
    NotificationCenter notifications;
    QtRunLoop runLoop;
    SystemClock clock;
    SystemRandom random;
    NoLocationService location;
    QtPictures pictures;
    QtUrlOpener urlOpener;
    CountingHttpClient http([] { return std::make_unique<QtHttpClient>(); });
    Platform platform{settings, notifications, runLoop, clock, random, location, http, pictures, locations,
                      NetworkManager::loadFromProcessEnvironment(locations)};
    platform.urlOpener = &urlOpener;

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

    if (!options.screenshot.empty()) {
        const QString file = QFileInfo(QString::fromStdString(options.screenshot)).absoluteFilePath();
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
    const auto options = parse(argc, argv);
    if (!options) {
        const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
        std::fputs(usage, help ? stdout : stderr);
        return help ? 0 : 2;
    }
    if (options->mode != Options::Mode::card)
        return printStatus(argc, argv, options->mode == Options::Mode::json);
    return showCard(argc, argv, *options);
}
