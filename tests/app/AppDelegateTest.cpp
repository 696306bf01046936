#include "app/AppDelegate.h"

#include "app/Notifications.h"
#include "app/RootViewController.h"
#include "core/SettingsKeys.h"
#include "platform/fake/FakePlatform.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

struct AppStartTest : ::testing::Test {
    test::TempDir home;
    fake::FakePlatform fakes{home.path()};
    std::vector<std::string> posted;

    AppStartTest()
    {
        for (auto name : {notifications::closeLocation, notifications::sortList, notifications::becomeActive})
            fakes.notifications.addObserver(this, std::string(name),
                                            [this](const Notification &n) { posted.push_back(n.name); });
    }
    ~AppStartTest() override { fakes.notifications.removeObserver(this); }

    fake::MemorySettingsStore &standard() { return fakes.settings.standardStore; }
    fake::MemorySettingsStore *suite() { return fakes.settings.existingSuite(keys::suiteName); }

    // Writes a stored list as an earlier run would have left it.
    void storeList(const std::vector<std::pair<std::string, std::string>> &cities, bool locationFirst = false)
    {
        DataModel earlier(fakes.platform);
        for (const auto &[name, id] : cities)
            earlier.citys.push_back(std::make_shared<City>(name, id, Weather::blank(fakes.clock.now())));
        if (locationFirst)
            earlier.citys.front()->isLocation = true;
        ASSERT_TRUE(earlier.saveCitys());
    }

    static std::vector<std::string> names(const CityList &citys)
    {
        std::vector<std::string> out;
        for (const auto &c : citys)
            out.push_back(c->cityName);
        return out;
    }
};

} // namespace

TEST_F(AppStartTest, FreshInstallationSeedsSavesAndNamesTheWidgetCity)
{
    AppDelegate app(fakes.platform);
    // The window's container is made on the application's list before the launch runs.
    RootViewController root(fakes.platform, app.dataModel());
    EXPECT_TRUE(app.applicationDidFinishLaunching());

    EXPECT_EQ(names(root.dataModel.citys), (std::vector<std::string>{"北京", "上海"}));
    EXPECT_EQ(names(app.dataModel().citys), (std::vector<std::string>{"北京", "上海"}));
    EXPECT_EQ(app.dataModel().citys[1]->cityID, "CN101020100");
    EXPECT_TRUE(std::filesystem::exists(home / "Citys.plist"));
    EXPECT_EQ(DataModel(fakes.platform).citys.size(), 2u);
    EXPECT_FALSE(standard().boolForKey(keys::firstTime));
    EXPECT_FALSE(standard().boolForKey(keys::beforeOnePointThree));
    ASSERT_NE(suite(), nullptr);
    EXPECT_EQ(suite()->stringForKey(keys::displayCityID), "CN101010100");
    EXPECT_EQ(suite()->stringForKey(keys::displayCityName), "北京");
}

TEST_F(AppStartTest, LostSettingsSeedNothingIntoAStoredList)
{
    // The settings were lost (moved aside, or never savable): "FirstTime" reads true again, at
    // every start, while the user's list is there.
    storeList({{"杭州", "CN101210101"}, {"广州", "CN101280101"}});
    fakes.settings.suite(keys::suiteName)->setString(keys::displayCityID, "CN101280101");
    for (int start = 0; start < 3; ++start) {
        AppDelegate app(fakes.platform);
        app.applicationDidFinishLaunching();
        EXPECT_EQ(names(app.dataModel().citys), (std::vector<std::string>{"杭州", "广州"}));
        EXPECT_EQ(names(DataModel(fakes.platform).citys), (std::vector<std::string>{"杭州", "广州"}));
        EXPECT_EQ(suite()->stringForKey(keys::displayCityID), "CN101280101") << "the widget city stays the user's";
        standard().removeValue(keys::firstTime);
        standard().removeValue(keys::beforeOnePointThree);
    }
}

TEST_F(AppStartTest, StoredListWithoutAWidgetCityGetsItsFirstCity)
{
    storeList({{"杭州", "CN101210101"}, {"上海", "CN101020100"}});
    standard().setBool(keys::firstTime, false);

    AppDelegate app(fakes.platform);
    app.applicationDidFinishLaunching();
    EXPECT_EQ(names(app.dataModel().citys), (std::vector<std::string>{"杭州", "上海"}));
    EXPECT_EQ(suite()->stringForKey(keys::displayCityID), "CN101210101");
    EXPECT_FALSE(standard().boolForKey(keys::beforeOnePointThree));
}

TEST_F(AppStartTest, StoredListWithAWidgetCityKeepsIt)
{
    storeList({{"杭州", "CN101210101"}, {"上海", "CN101020100"}});
    standard().setBool(keys::firstTime, false);
    standard().setBool(keys::beforeOnePointThree, false);
    fakes.settings.suite(keys::suiteName)->setString(keys::displayCityID, "CN101020100");

    AppDelegate app(fakes.platform);
    app.applicationDidFinishLaunching();
    EXPECT_EQ(suite()->stringForKey(keys::displayCityID), "CN101020100");
}

TEST_F(AppStartTest, EmptyStoredListIsSeededAndBeijingBecomesTheWidgetCity)
{
    storeList({});
    standard().setBool(keys::firstTime, false);
    standard().setBool(keys::beforeOnePointThree, false);

    AppDelegate app(fakes.platform);
    app.applicationDidFinishLaunching();
    EXPECT_EQ(names(app.dataModel().citys), (std::vector<std::string>{"北京", "上海"}));
    EXPECT_EQ(suite()->stringForKey(keys::displayCityName), "北京");
    EXPECT_EQ(DataModel(fakes.platform).citys.size(), 2u);
}

TEST_F(AppStartTest, EmptyListBeforeTheWidgetSetUpDoesNotFail)
{
    storeList({});
    standard().setBool(keys::firstTime, false); // "BeforeOnePointThree" never written

    AppDelegate app(fakes.platform);
    EXPECT_TRUE(app.applicationDidFinishLaunching());
    EXPECT_EQ(suite()->stringForKey(keys::displayCityID), "CN101010100");
    EXPECT_FALSE(standard().boolForKey(keys::beforeOnePointThree));
}

TEST_F(AppStartTest, LaunchWithoutPermissionDropsTheLocationCityWithoutSaving)
{
    struct Case {
        AuthorizationStatus status;
        bool servicesEnabled;
        bool enableLocation;
        bool keepsLocationCity;
    };
    const Case cases[] = {
        {AuthorizationStatus::authorizedWhenInUse, true, true, true},
        {AuthorizationStatus::authorizedAlways, true, true, false}, // "always" does not count
        {AuthorizationStatus::denied, true, true, false},
        {AuthorizationStatus::notDetermined, true, true, false},
        {AuthorizationStatus::authorizedWhenInUse, false, true, false},
        {AuthorizationStatus::authorizedWhenInUse, true, false, false},
    };
    for (const auto &c : cases) {
        test::TempDir caseHome;
        fake::FakePlatform caseFakes(caseHome.path());
        {
            DataModel earlier(caseFakes.platform);
            earlier.citys.push_back(std::make_shared<City>("朝阳", "CN101010300", Weather::blank(caseFakes.clock.now())));
            earlier.citys.front()->isLocation = true;
            earlier.citys.push_back(std::make_shared<City>("上海", "CN101020100", Weather::blank(caseFakes.clock.now())));
            earlier.saveCitys();
        }
        caseFakes.settings.standardStore.setBool(keys::firstTime, false);
        caseFakes.settings.standardStore.setBool(keys::enableLocation, c.enableLocation);
        caseFakes.location.status = c.status;
        caseFakes.location.enabled = c.servicesEnabled;

        AppDelegate app(caseFakes.platform);
        app.applicationDidFinishLaunching();
        EXPECT_EQ(app.dataModel().citys.size(), c.keepsLocationCity ? 2u : 1u) << static_cast<int>(c.status);
        EXPECT_EQ(caseFakes.settings.standardStore.boolForKey(keys::enableLocation), c.keepsLocationCity);
        EXPECT_EQ(DataModel(caseFakes.platform).citys.size(), 2u); // launch does not save the removal
    }
}

TEST_F(AppStartTest, ActivationAfterPermissionWithdrawnMovesTheWidgetAndNotifiesInOrder)
{
    storeList({{"朝阳", "CN101010300"}, {"杭州", "CN101210101"}}, true);
    standard().setBool(keys::firstTime, false);

    AppDelegate app(fakes.platform);
    app.applicationDidFinishLaunching();
    app.applicationDidBecomeActive();
    EXPECT_EQ(posted, (std::vector<std::string>{"becomeActiveNotification"}));
    EXPECT_EQ(suite()->stringForKey(keys::displayCityName), "朝阳");

    posted.clear();
    fakes.location.status = AuthorizationStatus::denied;
    app.applicationDidBecomeActive();
    EXPECT_EQ(names(app.dataModel().citys), (std::vector<std::string>{"杭州"}));
    EXPECT_FALSE(standard().boolForKey(keys::enableLocation));
    EXPECT_EQ(suite()->stringForKey(keys::displayCityID), "CN101210101");
    EXPECT_EQ(suite()->stringForKey(keys::displayCityName), "杭州");
    EXPECT_EQ(posted, (std::vector<std::string>{"closeLocationNotification", "becomeActiveNotification"}));
}

TEST_F(AppStartTest, ActivationWithOnlyTheLocationCityLeftSeedsTheDefaults)
{
    storeList({{"朝阳", "CN101010300"}}, true);
    standard().setBool(keys::firstTime, false);
    standard().setBool(keys::beforeOnePointThree, false);
    fakes.location.enabled = false;

    AppDelegate app(fakes.platform);
    app.applicationDidFinishLaunching(); // the launch check empties the list and then seeds
    EXPECT_EQ(names(app.dataModel().citys), (std::vector<std::string>{}));
    app.applicationDidBecomeActive();
    EXPECT_EQ(names(app.dataModel().citys), (std::vector<std::string>{"北京", "上海"}));
    EXPECT_EQ(suite()->stringForKey(keys::displayCityName), "北京");
    EXPECT_EQ(posted, (std::vector<std::string>{"becomeActiveNotification"}));
}

TEST_F(AppStartTest, TerminateMarksEveryCityFirstTimeAndSaves)
{
    AppDelegate app(fakes.platform);
    app.applicationDidFinishLaunching();
    for (auto &city : app.dataModel().citys)
        city->firstTime = false;
    app.applicationDidEnterBackground();
    for (const auto &city : DataModel(fakes.platform).citys)
        EXPECT_FALSE(city->firstTime);

    app.applicationWillTerminate();
    for (const auto &city : DataModel(fakes.platform).citys)
        EXPECT_TRUE(city->firstTime);
}

TEST_F(AppStartTest, ActivationTakesTheListAnotherProgramSavedMeanwhile)
{
    AppDelegate app(fakes.platform);
    app.applicationDidFinishLaunching();
    app.applicationDidBecomeActive();
    app.dataModel().citys.front()->cityWeather->tempNow = "3";
    app.applicationDidEnterBackground(); // our own save is not someone else's change
    posted.clear();
    app.applicationDidBecomeActive();
    EXPECT_EQ(posted, (std::vector<std::string>{"becomeActiveNotification"}));
    EXPECT_EQ(app.dataModel().citys.front()->cityWeather->tempNow, "3");

    {
        // The terminal program adds a city while the window is in the background.
        DataModel terminal(fakes.platform);
        terminal.citys.push_back(std::make_shared<City>("杭州", "CN101210101", Weather::blank(fakes.clock.now())));
        ASSERT_TRUE(terminal.saveCitys());
    }
    posted.clear();
    app.applicationDidBecomeActive();
    EXPECT_EQ(names(app.dataModel().citys), (std::vector<std::string>{"北京", "上海", "杭州"}));
    EXPECT_EQ(posted, (std::vector<std::string>{"sortListNotification", "becomeActiveNotification"}));

    app.applicationWillTerminate(); // and the next save keeps it
    EXPECT_EQ(names(DataModel(fakes.platform).citys), (std::vector<std::string>{"北京", "上海", "杭州"}));
}
