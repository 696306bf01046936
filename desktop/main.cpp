// velmora: the application window.
#include "Desktop.h"
#include "QuitSignals.h"
#include "SingleInstance.h"

#include "core/NetworkManager.h"
#include "platform/NearestCityGeocoder.h"
#include "platform/qt/QtPlatform.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QStandardPaths>

#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace velmora;

namespace {

// The arguments without those QGuiApplication takes for itself ("-platform offscreen", "-reverse"),
// which it removes before our parser sees them.
QStringList withoutToolkitArguments(int argc, char **argv)
{
    static const QStringList valued = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                       "geometry", "qwindowicon", "icon", "qwindowtitle", "title", "display",
                                       "name", "style", "stylesheet", "session", "qmljsdebugger"};
    static const QStringList flags = {"reverse", "nograb", "dograb", "sync", "widgetcount", "qwindowalwaysontop"};
    QStringList out;
    for (int i = 0; i < argc; ++i) {
        QString argument = QString::fromLocal8Bit(argv[i]);
        if (i == 0 || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("--")) {
            out << argument;
            continue;
        }
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const bool inlineValue = name.contains(QLatin1Char('='));
        name = name.section(QLatin1Char('='), 0, 0);
        if (flags.contains(name))
            continue;
        if (valued.contains(name)) {
            if (!inlineValue && name != QLatin1String("qmljsdebugger"))
                ++i;
            continue;
        }
        out << argument;
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Velmora: the weather of your cities, with classical couplets."));
    parser.addHelpOption();
    const QCommandLineOption selfTest(QStringLiteral("self-test"),
                                      QStringLiteral("Load every layout, draw the first page and quit; fails on any layout warning."));
    const QCommandLineOption screenshots(QStringLiteral("screenshots"),
                                         QStringLiteral("Save a picture of every city page into <dir>."), QStringLiteral("dir"));
    const QCommandLineOption quitAfterScreenshots(QStringLiteral("quit-after-screenshots"),
                                                  QStringLiteral("Quit once every page is saved."));
    const QCommandLineOption quitAfterFirstPage(QStringLiteral("quit-after-first-page"),
                                                QStringLiteral("Quit as soon as the first page is drawn, before what waits for it "
                                                               "(its refresh, the rest of the window): start-up timing."));
    parser.addOptions({selfTest, screenshots, quitAfterScreenshots, quitAfterFirstPage});
    parser.addPositionalArgument(QStringLiteral("url"), QStringLiteral("velmora://velmora shows the window (the today card opens it)."),
                                 QStringLiteral("[url]"));
    {
        // Help and usage errors need no display: they are answered before the window's application,
        // which aborts where there is no display, is made.
        int count = argc; // Qt may remove what it takes from these; the window's application needs them all
        std::vector<char *> copy(argv, argv + argc + 1);
        QCoreApplication arguments(count, copy.data());
        QCoreApplication::setApplicationName(QStringLiteral("velmora"));
        if (!parser.parse(withoutToolkitArguments(argc, argv))) {
            std::fprintf(stderr, "velmora: %s (see --help)\n", qPrintable(parser.errorText()));
            return 2;
        }
        if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")))
            parser.showHelp(0);
    }
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("velmora"));
    parser.process(application);
    // Reading the font database (fontconfig's configuration and caches, some 10 ms) runs beside the
    // rest of the start; the window's first use of it waits for it to finish.
    const std::jthread fonts([] { QFontDatabase::families(); });

    const Locations locations = Locations::fromProcessEnvironment();

    // One window per user and data folder: a later launch, or the card's velmora://velmora, raises
    // it. The self-test, screenshots and timings are runs of their own and take no part.
    if (!LaunchArguments::parse(parser.positionalArguments()).ignored.isEmpty())
        std::fprintf(stderr, "velmora: ignoring arguments other than velmora://velmora\n");
    SingleInstance instance(SingleInstance::keyFor(locations));
    const bool ownRun = parser.isSet(selfTest) || parser.isSet(screenshots) || parser.isSet(quitAfterFirstPage);
    if (!ownRun) {
        switch (instance.start()) {
        case SingleInstance::Role::primary:
            break;
        case SingleInstance::Role::forwarded:
            return 0;
        case SingleInstance::Role::failed:
            std::fprintf(stderr, "velmora: another Velmora window holds %s but does not answer\n",
                         qPrintable(instance.socketPath() + QStringLiteral(".lock")));
            return 1;
        case SingleInstance::Role::refused:
            std::fprintf(stderr, "velmora: cannot make sure this is the only window: %s\n", qPrintable(instance.problem()));
            return 1;
        }
    }
    QtPlatform::Options parts;
    parts.locations = locations;
    if (const QByteArray pinned = qgetenv("VELMORA_NOW"); !pinned.isEmpty()) {
        const QDateTime instant = QDateTime::fromString(QString::fromUtf8(pinned), Qt::ISODateWithMs);
        if (!instant.isValid() || instant.timeSpec() == Qt::LocalTime) {
            std::fprintf(stderr, "velmora: VELMORA_NOW must be an ISO-8601 instant with an offset, e.g. 2016-05-21T12:00:00+08:00\n");
            return 2;
        }
        parts.pinnedNow = Date(std::chrono::milliseconds(instant.toMSecsSinceEpoch()));
    }
    // A position from the configuration stands in for a positioning service (and wins over one).
    QtLocationService::Options position;
    if (const QByteArray fixed = qgetenv("VELMORA_POSITION"); !fixed.isEmpty()) {
        position.fixedPosition = QtLocationService::parsePosition(fixed.toStdString());
        if (!position.fixedPosition) {
            std::fprintf(stderr, "velmora: VELMORA_POSITION must be latitude,longitude in degrees, e.g. 30.27,120.15\n");
            return 2;
        }
    }
    parts.position = position;
    NetworkManager::Configuration service = NetworkManager::loadConfigurationFromProcessEnvironment(locations);
    parts.httpOptions.caFile = service.caFile;
    parts.httpOptions.localGateway = service.localGateway;
    parts.service = std::move(service.endpoints);
    parts.mail = true;
    QtPlatform real(std::move(parts));
    Platform &platform = real.platform;
    QtPictures &pictures = *real.qtPictures();
    // The backgrounds drawn at the window's size are read back at the next start, beside the
    // layouts' compiled cache.
    pictures.keepDrawingsIn(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/pictures"));
    QtLocationService &location = *real.locationService();
    RunLoop &runLoop = platform.runLoop;
    // Positions are named offline, from the city table.
    std::optional<NearestCityGeocoder> geocoder;
    const auto dataDirectory = NearestCityGeocoder::findDataDirectory(QCoreApplication::applicationFilePath().toStdString());
    if (dataDirectory) {
        platform.geocoder = &geocoder.emplace(runLoop, *dataDirectory);
        // The notices lie beside the data folder, in the source tree and where the program is installed.
        platform.locations.resources = dataDirectory->parent_path();
    } else
        std::fprintf(stderr, "velmora: the city table was not found; the current location cannot be named\n");

    DesktopOptions options;
    options.selfTest = parser.isSet(selfTest);
    options.screenshotDir = parser.value(screenshots);
    options.quitAfterScreenshots = parser.isSet(quitAfterScreenshots);
    options.quitAfterFirstPage = parser.isSet(quitAfterFirstPage);
    // The window comes back where the user left it; the program's own runs (pictures, timings)
    // keep the size the pages are drawn for.
    options.fitToScreen = !ownRun;
    if (!ownRun) {
        const auto &stateRoot = locations.stateRoot.empty() ? locations.configRoot : locations.stateRoot;
        options.geometryFile = QString::fromStdString((stateRoot / "window.ini").string());
    }

    Desktop::registerTypes();
    // The layouts of the window and its first page compile on the engine's loading thread while this
    // one reads the fonts and the city list.
    auto layouts = std::make_unique<QQmlApplicationEngine>();
    Desktop::startCompilingLayouts(*layouts);
    Desktop desktop(platform, pictures, options);
    QQmlApplicationEngine &engine = *layouts;
    // The layouts' objects go before the desktop whose objects they show.
    const struct LayoutsFirst {
        std::unique_ptr<QQmlApplicationEngine> &engine;
        ~LayoutsFirst() { engine.reset(); }
    } layoutsFirst{layouts};
    // The permission is asked in the window's own dialog — only when someone is there to answer it:
    // screenshot and self-test runs would otherwise capture the question instead of the pages.
    if (options.screenshotDir.isEmpty() && !options.selfTest && !options.quitAfterFirstPage)
        location.setConsentPresenter([&desktop](const Alert &alert) { desktop.host().present(alert); });
    if (!desktop.load(engine)) {
        std::fprintf(stderr, "velmora: the window's layouts could not be loaded\n");
        return 1;
    }
    QObject::connect(&instance, &SingleInstance::raiseRequested, &desktop, [&desktop] {
        std::fprintf(stderr, "velmora: showing the window for another launch\n");
        if (QQuickWindow *window = desktop.window()) {
            if (window->visibility() == QWindow::Minimized || window->visibility() == QWindow::Hidden)
                window->showNormal();
            window->raise();
            window->requestActivate();
        }
    });
    // A stop by signal is a quit: the list is saved on the way out, as when the window is closed.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &application, [](int signal) {
        std::fprintf(stderr, "velmora: quitting on signal %d\n", signal);
        QCoreApplication::quit();
    });
    return QGuiApplication::exec();
}
