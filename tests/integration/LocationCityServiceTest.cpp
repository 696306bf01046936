// The current-location city against the real velmora-service: a fix is named by the offline geocoder
// from the bundled city table, the name is searched on the service, and of the places the service
// answers for it the one nearest to the fix becomes the location city.
#include "app/RootViewController.h"
#include "core/DataModel.h"
#include "platform/BuiltInPictures.h"
#include "platform/NearestCityGeocoder.h"
#include "platform/PlistSettingsStore.h"
#include "platform/fake/FakeHost.h"
#include "platform/fake/FakeLocationService.h"
#include "platform/qt/QtHttpClient.h"
#include "platform/qt/QtRunLoop.h"
#include "tests/integration/EventLoop.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace std::chrono_literals;
using test::application;
using test::spinUntil;

namespace {

struct LocatedCity {
    test::TempDir home;
    test::ServiceProcess service{VELMORA_SERVICE_BINARY, {}};
    std::string address = (application(), service.address());

    QtRunLoop runLoop;
    QtHttpClient http{QtHttpClient::Options{5s, 4 * 1024 * 1024}};
    PlistSettingsSystem settings{home.path()};
    NotificationCenter notifications;
    SystemClock clock;
    SystemRandom random;
    fake::FakeLocationService location;
    BuiltInPictures pictures;
    NearestCityGeocoder geocoder{runLoop, VELMORA_SOURCE_DIR "/resources/data"};
    fake::FakeHost host;
    Platform platform{settings, notifications, runLoop, clock, random, location, http, pictures,
                      Locations{home.path(), home.path()},
                      ServiceEndpoints{address + "/x3/weather", std::string(NetworkManager::builtInApikey),
                                       address + "/heweather/pro/weather", std::string(NetworkManager::builtInApikey)}};
    DataModel dataModel{platform};
    RootViewController root{platform, host, dataModel};

    LocatedCity()
    {
        platform.geocoder = &geocoder;
        dataModel.seedDefaultCities();
    }

    // The location city after a fix at `at`, or null when none came.
    CityRef locate(Coordinate at)
    {
        root.viewDidLoad();
        location.deliver(Position{at, 1000, clock.now()});
        spinUntil([&] { return !dataModel.citys.empty() && dataModel.citys.front()->isLocation; });
        if (dataModel.citys.empty() || !dataModel.citys.front()->isLocation)
            return nullptr;
        return dataModel.citys.front();
    }
};

TEST(LocationCityServiceTest, AFixInASharedNameGivesThePrefectureItself)
{
    struct Case {
        std::string what;
        Coordinate fix;
        std::string name;
        std::string id;
    };
    const std::vector<Case> cases = {
        {"Xi'an, not 牡丹江's district 西安", {34.26, 108.94}, "西安", "CN101110101"},
        {"大同, not 大庆's district 大同", {40.08, 113.30}, "大同", "CN101100201"},
        {"a name of one place", {30.27, 120.15}, "杭州", "CN101210101"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LocatedCity scene;
        ASSERT_FALSE(scene.address.empty()) << "velmora-service did not start";
        const CityRef city = scene.locate(c.fix);
        ASSERT_TRUE(city);
        EXPECT_EQ(city->cityName, c.name);
        EXPECT_EQ(city->cityID, c.id);
    }
}

} // namespace
