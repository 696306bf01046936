// velmora-widget: the today card of the widget city, on the desktop or as one status bar line. The
// status lines need only QtCore, and QtNetwork when the cache is stale; the card is velmora-widget-card.
#include "CountingHttpClient.h"

#include "core/NetworkManager.h"
#include "platform/BuiltInPictures.h"
#include "platform/NoLocationService.h"
#include "platform/PlistSettingsStore.h"
#include "platform/qt/QtHttpClient.h"
#include "platform/qt/QtRunLoop.h"
#include "widget/StatusLine.h"

#include <QCoreApplication>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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
    NetworkManager::Configuration service = NetworkManager::loadConfigurationFromProcessEnvironment(locations);
    CountingHttpClient http(
        [&]() -> std::unique_ptr<HttpClient> {
            application.emplace(argc, argv);
            return std::make_unique<QtHttpClient>(QtHttpClient::Options{statusTimeout, 4 * 1024 * 1024, service.caFile,
                                                                         service.localGateway});
        },
        [] { QCoreApplication::exit(0); });
    const Platform platform{settings, notifications, runLoop, clock, random, location, http, pictures, locations,
                            service.endpoints};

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
    // A settings file that could not be used explains a missing widget city better than the
    // absence itself; it was said once already, as it was found.
    const auto problems = settings.problems();
    if (!status.hasWeather)
        std::fprintf(stderr, "velmora-widget: %s%s%s\n",
                     status.cssClass != "nocity" ? "the weather service gave no weather"
                     : problems.empty()          ? "no widget city is chosen in Velmora's settings"
                                                 : ("no widget city is known: " + problems.front()).c_str(),
                     card.problemLabel.text().empty() ? "" : ": ", card.problemLabel.text().c_str());
    return status.hasWeather ? 0 : 1;
}

// The card's window is a program of its own, velmora-widget-card: beside this one in the build folder,
// under libexec once installed. It takes this process's place (same process, same name), so launchers
// and window managers see velmora-widget as before, while the status lines above load no GUI library.
int startCard(char **argv)
{
    std::error_code unreadable;
    const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", unreadable).parent_path();
    int error = unreadable ? unreadable.value() : ENOENT;
    if (!unreadable)
        for (const auto &card : {folder / "velmora-widget-card", folder / VELMORA_CARD_FOLDER / "velmora-widget-card"}) {
            execv(card.c_str(), argv);
            error = errno; // not there, or not runnable: try the next place
        }
    std::fprintf(stderr, "velmora-widget: cannot start the card's window (velmora-widget-card): %s\n", std::strerror(error));
    return 1;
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
    return startCard(argv);
}
