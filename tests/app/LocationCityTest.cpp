// The current-location city: permission, which fixes count, one geocoding at a time, the search by
// locality, and the city at the head of the list.
#include "PageFixtures.h"

#include "app/CityListViewController.h"
#include "app/Notifications.h"
#include "app/RootViewController.h"
#include "core/SettingsKeys.h"
#include "platform/fake/FakeHost.h"
#include "platform/fake/FakePlatform.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

const std::string searchPrefix = "https://primary.test/x3/weather?city=";
const std::string searchKey = "&key=3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95";

std::string cityAnswer(const std::string &name, const std::string &id)
{
    return R"({"HeWeather data service 3.0":[{"basic":{"city":")" + name + R"(","id":")" + id
        + R"("},"status":"ok"}]})";
}

Placemark in(std::string locality)
{
    return Placemark{std::move(locality), std::nullopt, std::nullopt};
}

struct Scene {
    test::TempDir home;
    fake::FakePlatform fakes{home.path()};
    fake::FakeHost host;
    DataModel model{fakes.platform};
    RootViewController root{fakes.platform, host, model};
    std::vector<std::string> posts;
    CityRef beijing, shanghai;

    Scene()
    {
        fakes.clock.set(test::beijingTime(test::answerDay, 10));
        beijing = test::cityWith("北京", "CN101010100", fakes.clock.now(), "晴");
        shanghai = test::cityWith("上海", "CN101020100", fakes.clock.now(), "晴");
        model.citys = {beijing, shanghai};
        fakes.notifications.addObserver(this, std::string(notifications::cannotLocate),
                                        [this](const Notification &n) { posts.push_back(n.name); });
    }
    ~Scene() { fakes.notifications.removeObserver(this); }

    // The window's start: the container loads, its first page comes on screen.
    void start()
    {
        root.viewDidLoad();
        root.viewWillAppear();
        root.viewDidAppear();
    }
    // Started, then hidden (minimised): the pages it makes are not refreshed.
    void startHidden()
    {
        start();
        root.viewDidDisappear();
    }

    bool enableLocation() { return fakes.settings.standard().boolForKey(keys::enableLocation); }
    // A fix `age` old with the given accuracy, somewhere in Hangzhou.
    Position fix(double accuracy, std::chrono::seconds age = 0s)
    {
        return Position{{30.27, 120.15}, accuracy, fakes.clock.now() - age};
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto &city : model.citys)
            out.push_back(city->cityName + (city->isLocation ? "*" : ""));
        return out;
    }
    void expectCannotLocateAlert()
    {
        ASSERT_FALSE(host.alerts.empty());
        EXPECT_EQ(host.alerts.back().title, "定位失败");
        EXPECT_EQ(host.alerts.back().message, "暂时无法获取您的位置，请稍后在城市管理中再试。");
        ASSERT_EQ(host.alerts.back().actions.size(), 1u);
        EXPECT_EQ(host.alerts.back().actions[0].title, "确认");
        EXPECT_EQ(host.alerts.back().actions[0].style, Alert::Action::Style::defaultStyle);
    }
};

struct LocationCityTest : ::testing::Test, Scene {};

TEST_F(LocationCityTest, StartLocatesWithThreeKilometresWhenPermitted)
{
    start();
    EXPECT_TRUE(fakes.location.updating);
    EXPECT_TRUE(root.updatingLocation);
    EXPECT_EQ(fakes.location.desiredAccuracy, 3000.0);
    EXPECT_EQ(fakes.location.authorizationRequests, 0);
}

TEST_F(LocationCityTest, TheStartAsksTheSystemNothingUntilTheFirstPageIsOnScreen)
{
    // Whether a positioning source exists is a call to the system; the first page does not wait for it.
    fakes.location.status = AuthorizationStatus::notDetermined;
    root.viewDidLoad();
    root.viewWillAppear();
    EXPECT_EQ(fakes.location.serviceChecks, 0);
    EXPECT_EQ(fakes.location.authorizationRequests, 0);
    root.viewDidAppear();
    EXPECT_EQ(fakes.location.authorizationRequests, 1);
    // Coming back to the window is no new start.
    root.viewDidDisappear();
    root.viewDidAppear();
    EXPECT_EQ(fakes.location.authorizationRequests, 1);
}

TEST_F(LocationCityTest, NothingStartsWhenTurnedOffOrServicesAreOff)
{
    {
        fakes.settings.standard().setBool(keys::enableLocation, false);
        start();
        EXPECT_FALSE(fakes.location.updating);
    }
    Scene other;
    other.fakes.location.enabled = false;
    other.start();
    EXPECT_FALSE(other.fakes.location.updating);
    EXPECT_FALSE(other.root.updatingLocation);
}

TEST_F(LocationCityTest, AskingFirstThenLocatingOnceTheUserAgrees)
{
    fakes.location.status = AuthorizationStatus::notDetermined;
    fakes.settings.standard().setBool(keys::enableLocation, false);
    start();
    EXPECT_EQ(fakes.location.authorizationRequests, 1);
    EXPECT_TRUE(root.didAsk);
    EXPECT_FALSE(fakes.location.updating);

    fakes.location.changeAuthorization(AuthorizationStatus::authorizedWhenInUse);
    EXPECT_TRUE(enableLocation());
    EXPECT_FALSE(root.didAsk);
    EXPECT_TRUE(fakes.location.updating);
}

TEST_F(LocationCityTest, WithoutAPositioningSourceTheStartAsksNothing)
{
    // "允许" could lead nowhere: the question waits until there is a source.
    fakes.location.status = AuthorizationStatus::notDetermined;
    fakes.location.enabled = false;
    start();
    EXPECT_EQ(fakes.location.authorizationRequests, 0);
    EXPECT_FALSE(root.didAsk);
    EXPECT_FALSE(fakes.location.updating);
    EXPECT_TRUE(host.alerts.empty());
}

TEST_F(LocationCityTest, RefusedPermissionTurnsTheSettingOff)
{
    fakes.location.status = AuthorizationStatus::notDetermined;
    start();
    fakes.location.changeAuthorization(AuthorizationStatus::denied);
    EXPECT_FALSE(enableLocation());
    EXPECT_FALSE(fakes.location.updating);
}

TEST_F(LocationCityTest, TheSwitchOfTheCityListStartsLocating)
{
    fakes.settings.standard().setBool(keys::enableLocation, false);
    start();
    ASSERT_FALSE(fakes.location.updating);
    fakes.settings.standard().setBool(keys::enableLocation, true);
    fakes.notifications.post(notifications::enableLocation);
    EXPECT_TRUE(fakes.location.updating);
}

TEST_F(LocationCityTest, FixesAreGeocodedUntilOneIsWithinThreeKilometres)
{
    start();
    fakes.location.deliver(fix(5000));
    EXPECT_EQ(fakes.geocoder.requests.size(), 1u) << "the first fix is named at once";
    EXPECT_TRUE(fakes.location.updating) << "5000 m is not good enough to stop";
    ASSERT_TRUE(root.location);
    EXPECT_EQ(root.location->horizontalAccuracy, 5000);

    fakes.location.deliver(fix(6000));
    EXPECT_EQ(root.location->horizontalAccuracy, 5000) << "a less accurate fix is ignored";
    fakes.location.deliver(fix(5000));
    EXPECT_EQ(root.location->horizontalAccuracy, 5000);

    fakes.http.deliver(cityAnswer("杭州", "CN101210101"));
    fakes.geocoder.deliver({in("杭州市")});
    fakes.location.deliver(fix(2000));
    EXPECT_EQ(fakes.geocoder.requests.size(), 2u);
    EXPECT_FALSE(fakes.location.updating) << "done";
    EXPECT_FALSE(root.updatingLocation);
    EXPECT_FALSE(root.location);
    EXPECT_EQ(fakes.location.locationsUpdated.connectionCount(), 0u) << "no longer the delegate";
}

TEST_F(LocationCityTest, FixesOlderThanFiveSecondsOrInvalidAreIgnored)
{
    struct Case {
        const char *name;
        Position position;
        bool used;
    };
    const Date now = fakes.clock.now();
    const std::vector<Case> cases = {
        {"six seconds old", {{30.27, 120.15}, 100, now - 6s}, false},
        {"four seconds old", {{30.27, 120.15}, 100, now - 4s}, true},
        {"negative accuracy", {{30.27, 120.15}, -1, now}, false},
        {"from the near future", {{30.27, 120.15}, 100, now + 1s}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Scene t;
        t.fakes.clock.set(now);
        t.start();
        t.fakes.location.deliver(c.position);
        EXPECT_EQ(t.fakes.geocoder.requests.size(), c.used ? 1u : 0u);
        EXPECT_EQ(t.fakes.location.updating, !c.used);
    }
}

TEST_F(LocationCityTest, OneGeocodingAtATime)
{
    start();
    fakes.location.deliver(fix(8000));
    fakes.location.deliver(fix(6000));
    EXPECT_EQ(fakes.geocoder.requests.size(), 1u) << "the second fix waits for nobody: it is dropped";
    EXPECT_TRUE(root.performingReverseGeocoding);
    fakes.http.deliver(cityAnswer("杭州", "CN101210101"));
    fakes.geocoder.deliver({in("杭州市")});
    EXPECT_FALSE(root.performingReverseGeocoding);
    fakes.location.deliver(fix(4000));
    EXPECT_EQ(fakes.geocoder.requests.size(), 2u);
}

TEST_F(LocationCityTest, TheLocalityIsSearchedWithoutOneTrailingCityWord)
{
    struct Case {
        std::string locality;
        std::string searched;
    };
    const std::vector<Case> cases = {
        {"北京市", "%E5%8C%97%E4%BA%AC"},
        {"香港", "%E9%A6%99%E6%B8%AF"},
        {"市", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locality);
        Scene t;
        t.start();
        t.fakes.location.deliver(t.fix(1000));
        t.fakes.http.fail();
        t.fakes.geocoder.deliver({in(c.locality)});
        ASSERT_EQ(t.fakes.http.requests.size(), 1u);
        EXPECT_EQ(t.fakes.http.requests[0].url, searchPrefix + c.searched + searchKey);
        EXPECT_TRUE(t.fakes.http.requests[0].headers.empty());
        EXPECT_EQ(t.root.cityName(), c.locality);
        EXPECT_TRUE(t.enableLocation());
        EXPECT_TRUE(t.host.alerts.empty());
    }
}

TEST_F(LocationCityTest, TheLocatedCityGoesToTheHeadAndThePagesFollow)
{
    startHidden();
    root.goToPage(1);
    fakes.location.deliver(fix(1000));
    fakes.http.deliver(cityAnswer("杭州", "CN101210101"));
    fakes.geocoder.deliver({in("西湖"), in("杭州市")}); // the last placemark counts
    fakes.runLoop.runPending();

    EXPECT_EQ(names(), (std::vector<std::string>{"杭州*", "北京", "上海"}));
    const CityRef &located = model.citys.front();
    EXPECT_EQ(located->cityID, "CN101210101");
    EXPECT_EQ(located->cityWeather->tempNow, "0");
    EXPECT_EQ(located->cityWeather->weatherNow, "");
    EXPECT_EQ(located->cityWeather->timeStamp, fakes.clock.now());
    ASSERT_NE(root.currentPage(), nullptr);
    EXPECT_EQ(root.currentPage()->city, located);
    EXPECT_EQ(root.lastPlacement()->direction, PageDirection::reverse);
    // In the file at once: a window stopped before any later save point keeps it.
    const CityList saved = DataModel(fakes.platform).citys;
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_TRUE(saved.front()->isLocation);
    EXPECT_EQ(saved.front()->cityID, "CN101210101");
}

TEST_F(LocationCityTest, ANewPlaceRenamesTheLocationCityInPlace)
{
    auto old = test::cityWith("南通", "CN101190501", fakes.clock.now(), "小雨");
    old->isLocation = true;
    model.citys = {old, beijing, shanghai};
    start();
    fakes.location.deliver(fix(1000));
    fakes.http.deliver(cityAnswer("杭州", "CN101210101"));
    fakes.geocoder.deliver({in("杭州市")});
    fakes.runLoop.runPending();

    EXPECT_EQ(names(), (std::vector<std::string>{"杭州*", "北京", "上海"}));
    EXPECT_EQ(model.citys.front(), old) << "the same entry";
    EXPECT_EQ(old->cityID, "CN101210101");
    EXPECT_EQ(old->cityWeather->weatherNow, "小雨") << "its weather waits for its page";
    EXPECT_EQ(DataModel(fakes.platform).citys.front()->cityID, "CN101210101") << "saved at once";
}

TEST_F(LocationCityTest, AnAbsurdNameFromTheServiceIsNotAdded)
{
    std::string longName;
    for (int i = 0; i < 65; ++i)
        longName += "杭";
    // The whole answer is refused, also where the absurd field is in a place that would not be taken.
    const std::string besideAGoodOne = R"({"HeWeather data service 3.0":[{"basic":{"city":"杭州","id":"CN101210101"},)"
                                       R"("status":"ok"},{"basic":{"city":")" + longName + R"(","id":"CN1"},"status":"ok"}]})";
    for (const auto &answer : {cityAnswer(longName, "CN101210101"), cityAnswer("杭州", std::string(33, '1')), besideAGoodOne}) {
        Scene t;
        t.start();
        t.fakes.location.deliver(t.fix(1000));
        t.fakes.http.deliver(answer);
        t.fakes.geocoder.deliver({in("杭州市")});
        t.fakes.runLoop.runPending();
        EXPECT_EQ(t.names(), (std::vector<std::string>{"北京", "上海"}));
    }
}

TEST_F(LocationCityTest, NamelessPlacesAndGeocoderErrorsReportAFailure)
{
    struct Case {
        const char *name;
        std::vector<Placemark> placemarks;
        std::optional<int> error;
    };
    const std::vector<Case> cases = {
        {"empty placemark list", {}, std::nullopt},
        {"placemark without locality", {Placemark{}}, std::nullopt},
        {"geocoder error", {}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Scene t;
        t.start();
        t.fakes.location.deliver(t.fix(1000));
        if (c.error)
            t.fakes.geocoder.fail(*c.error);
        else
            t.fakes.geocoder.deliver(c.placemarks);
        EXPECT_FALSE(t.enableLocation());
        EXPECT_EQ(t.posts, std::vector<std::string>{"cannotLocateNotification"});
        t.expectCannotLocateAlert();
        EXPECT_TRUE(t.fakes.http.requests.empty());
        EXPECT_FALSE(t.root.cityName());
        EXPECT_EQ(t.root.lastGeocodingError, c.error);
    }
}

TEST_F(LocationCityTest, WithoutAGeocoderEveryLocateFailsALittleLater)
{
    fakes.platform.geocoder = nullptr;
    start();
    fakes.location.deliver(fix(1000));
    EXPECT_TRUE(posts.empty());
    fakes.runLoop.runPending();
    EXPECT_EQ(posts, std::vector<std::string>{"cannotLocateNotification"});
    EXPECT_FALSE(enableLocation());
}

TEST_F(LocationCityTest, LocationFailures)
{
    // Not known yet: the user hears of it, the service keeps trying.
    start();
    fakes.location.fail(locationError::locationUnknown);
    expectCannotLocateAlert();
    EXPECT_FALSE(enableLocation());
    EXPECT_TRUE(fakes.location.updating);
    EXPECT_TRUE(posts.empty());

    // Anything else ends locating without a dialog of the container's own; an open city list hears
    // of it and shows the setting, now off.
    Scene other;
    other.start();
    other.fakes.location.fail(locationError::denied);
    EXPECT_TRUE(other.host.alerts.empty());
    EXPECT_EQ(other.posts, std::vector<std::string>{"cannotLocateNotification"});
    EXPECT_FALSE(other.enableLocation());
    EXPECT_FALSE(other.fakes.location.updating);
    EXPECT_EQ(other.root.lastLocationError, locationError::denied);
}

// The city list's switch after an earlier refusal, with the container running as in the window.
TEST_F(LocationCityTest, AllowingFromTheSwitchAfterARefusalLocatesOnceAndAddsTheCity)
{
    struct Opener final : CityListViewControllerDelegate {
        void cityListViewController(ViewController &, int) override {}
    } opener;
    fakes.location.status = AuthorizationStatus::denied;
    fakes.settings.standard().setBool(keys::enableLocation, false);
    startHidden();
    ASSERT_FALSE(fakes.location.updating);

    CityListViewController list{fakes.platform, model, &opener};
    list.setHost(host);
    list.viewDidLoad();
    ASSERT_FALSE(list.locationSwitch.on());
    list.locationSwitch.toggle(true);
    ASSERT_EQ(fakes.location.authorizationRequests, 1);
    fakes.location.changeAuthorization(AuthorizationStatus::authorizedWhenInUse);

    EXPECT_TRUE(enableLocation());
    EXPECT_TRUE(list.locationSwitch.on());
    EXPECT_EQ(fakes.location.starts, 1) << "the container and the list both heard the answer: one run";
    fakes.location.deliver(fix(1000));
    fakes.http.deliver(cityAnswer("杭州", "CN101210101"));
    fakes.geocoder.deliver({in("杭州市")});
    fakes.runLoop.runPending();
    EXPECT_EQ(names(), (std::vector<std::string>{"杭州*", "北京", "上海"}));
    EXPECT_TRUE(host.alerts.empty());
}

TEST_F(LocationCityTest, AnswersWithoutACityChangeNothing)
{
    const std::vector<std::pair<const char *, std::string>> answers = {
        {"no basic", R"({"HeWeather data service 3.0":[{"status":"unknown city"}]})"},
        {"empty array", R"({"HeWeather data service 3.0":[]})"},
        {"not the service", R"({"status":"ok"})"},
        {"basic without an id", R"({"HeWeather data service 3.0":[{"basic":{"city":"杭州"}}]})"},
        {"not JSON", "<html>"},
    };
    for (const auto &[name, answer] : answers) {
        SCOPED_TRACE(name);
        Scene t;
        t.start();
        t.fakes.location.deliver(t.fix(1000));
        t.fakes.http.deliver(std::string_view(answer));
        t.fakes.geocoder.deliver({in("杭州市")});
        t.fakes.runLoop.runPending();
        EXPECT_EQ(t.names(), (std::vector<std::string>{"北京", "上海"}));
        EXPECT_EQ(t.root.currentPage()->city, t.beijing);
    }
}

TEST_F(LocationCityTest, AContainerThatIsGoneHearsNothingMore)
{
    auto gone = std::make_unique<RootViewController>(fakes.platform, host, model);
    gone->viewDidLoad();
    gone->viewDidAppear();
    fakes.location.deliver(fix(5000));
    fakes.http.deliver(cityAnswer("杭州", "CN101210101"));
    gone.reset();
    EXPECT_EQ(fakes.geocoder.waiting(), 0u) << "its geocoding was cancelled";
    fakes.location.deliver(fix(1000));
    fakes.location.changeAuthorization(AuthorizationStatus::denied);
    EXPECT_EQ(fakes.geocoder.requests.size(), 1u);
    EXPECT_EQ(names(), (std::vector<std::string>{"北京", "上海"}));
}

} // namespace

// The service answers every place of a name, in code order: the location city is the answer nearest
// to the fix, and only answers without coordinates leave the first one standing.
TEST_F(LocationCityTest, OfSeveralPlacesOfTheNameTheNearestToTheFixIsTaken)
{
    const auto element = [](const std::string &id, const std::string &position) {
        return R"({"basic":{"city":"西安","id":")" + id + "\"" + position + R"(},"status":"ok"})";
    };
    const auto answer = [](const std::vector<std::string> &elements) {
        std::string list;
        for (const auto &e : elements)
            list += (list.empty() ? "" : ",") + e;
        return R"({"HeWeather data service 3.0":[)" + list + "]}";
    };
    struct Case {
        std::string what;
        Coordinate fix;
        std::string answer;
        std::string expectedID;
    };
    const std::vector<Case> cases = {
        {"Xi'an, answered after 牡丹江's and 辽源's 西安", {34.26, 108.94},
         answer({element("CN101050311", R"(,"lat":"44.581000","lon":"129.613100")"),
                 element("CN101060705", R"(,"lat":"42.920400","lon":"125.151400")"),
                 element("CN101110101", R"(,"lat":"34.343200","lon":"108.939700")")}),
         "CN101110101"},
        {"a fix in 牡丹江 keeps its own 西安", {44.58, 129.6},
         answer({element("CN101050311", R"(,"lat":"44.581000","lon":"129.613100")"),
                 element("CN101110101", R"(,"lat":"34.343200","lon":"108.939700")")}),
         "CN101050311"},
        {"coordinates as JSON numbers", {34.26, 108.94},
         answer({element("CN101050311", R"(,"lat":44.581,"lon":129.6131)"),
                 element("CN101110101", R"(,"lat":34.3432,"lon":108.9397)")}),
         "CN101110101"},
        {"without coordinates the first answer, as before", {34.26, 108.94},
         answer({element("CN101050311", ""), element("CN101110101", "")}), "CN101050311"},
        {"an answer with unreadable coordinates is not compared", {34.26, 108.94},
         answer({element("CN101050311", R"(,"lat":"44.58","lon":"129.61")"),
                 element("CN101110101", R"(,"lat":"north","lon":"108.9397")"),
                 element("CN101060705", R"(,"lat":"91","lon":"125.15")")}),
         "CN101050311"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Scene t;
        t.startHidden();
        t.fakes.location.deliver(Position{c.fix, 1000, t.fakes.clock.now()});
        t.fakes.http.deliver(c.answer);
        t.fakes.geocoder.deliver({in("西安市")});
        t.fakes.runLoop.runPending();
        ASSERT_TRUE(t.model.citys.front()->isLocation);
        EXPECT_EQ(t.model.citys.front()->cityID, c.expectedID);
        EXPECT_EQ(t.model.citys.front()->cityName, "西安");
    }
}
