// velmora-cli: the city pages and city management in a terminal.
#include "app/AppDelegate.h"
#include "core/NetworkManager.h"
#include "platform/BuiltInPictures.h"
#include "platform/NoLocationService.h"
#include "platform/OfflineHttpClient.h"
#include "platform/PlainRunLoop.h"
#include "platform/PlistSettingsStore.h"

#include <cstdio>
#include <string_view>

using namespace velmora;

int main(int argc, char **argv)
{
    const Locations locations = Locations::fromProcessEnvironment();
    PlistSettingsSystem settings(locations.configRoot);
    NotificationCenter notifications;
    PlainRunLoop runLoop;
    SystemClock clock;
    SystemRandom random;
    NoLocationService location;
    OfflineHttpClient http(runLoop); // the terminal has no network stack yet
    BuiltInPictures pictures;
    const Platform platform{settings, notifications, runLoop, clock, random, location, http, pictures, locations,
                            NetworkManager::loadFromProcessEnvironment(locations)};

    const std::string_view command = argc > 1 ? argv[1] : "list";
    if (command == "--help" || command == "-h" || command != "list") {
        std::fprintf(command == "list" || command == "--help" || command == "-h" ? stdout : stderr,
                     "usage: velmora-cli list\n  list   the cities of the list, in page order\n");
        return command == "--help" || command == "-h" ? 0 : 2;
    }

    AppDelegate app(platform);
    app.applicationDidFinishLaunching(nullptr);
    app.applicationDidBecomeActive();
    int index = 0;
    for (const auto &city : app.dataModel().citys)
        std::printf("%d  %s  %s%s\n", index++, city->cityName.c_str(), city->cityID.c_str(),
                    city->isLocation ? "  (current location)" : "");
    app.applicationDidEnterBackground();
    return 0;
}
