#include "core/DataModel.h"

#include "core/SettingsKeys.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/fake/FakePlatform.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {
struct DataModelTest : ::testing::Test {
    test::TempDir home;
    fake::FakePlatform fakes{home.path()};
    std::vector<std::string> logged;
    LogCapture capture{[this](std::string_view line) { logged.emplace_back(line); }};

    std::vector<std::string> listFiles() const
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(home.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};
} // namespace

TEST_F(DataModelTest, NoFileMeansAnEmptyListAndTheFallbacksAreRegistered)
{
    DataModel model(fakes.platform);
    EXPECT_TRUE(model.citys.empty());
    EXPECT_EQ(model.dataFilePath(), (home / "Citys.plist").string());
    EXPECT_EQ(model.documentsDirectory(), home.path().string());

    const auto &standard = fakes.settings.standardStore;
    for (auto key : {keys::beforeOnePointThree, keys::firstTime, keys::aqiDisplay, keys::enableLocation, keys::toolTip1})
        EXPECT_TRUE(standard.boolForKey(key)) << key;
    EXPECT_FALSE(standard.boolForKey(keys::customPoem));
    const std::vector<std::int64_t> allKinds = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(standard.integerArrayForKey(keys::abovePoemKindsArray), allKinds);
    EXPECT_EQ(standard.integerArrayForKey(keys::bottomPoemKindsArray), allKinds);
    EXPECT_TRUE(standard.values.empty()); // fallbacks are never written
}

TEST_F(DataModelTest, SaveAndReloadKeepsOrderTextsArraysAndTimeStamps)
{
    {
        DataModel model(fakes.platform);
        model.seedDefaultCities();
        auto &weather = *model.citys[1]->cityWeather;
        weather.tempNow = "7";
        weather.dateArray = {"2016-02-07", "星期日", "2016-02-08", "星期一"};
        weather.weatherArray = {"晴", "阴"};
        weather.timeStamp += std::chrono::microseconds(1234567);
        model.citys[0]->firstTime = false;
        ASSERT_TRUE(model.saveCitys());
    }
    DataModel reloaded(fakes.platform);
    ASSERT_EQ(reloaded.citys.size(), 2u);
    EXPECT_EQ(reloaded.citys[0]->cityName, "北京");
    EXPECT_EQ(reloaded.citys[1]->cityID, "CN101020100");
    EXPECT_FALSE(reloaded.citys[0]->firstTime);
    const auto &weather = *reloaded.citys[1]->cityWeather;
    EXPECT_EQ(weather.tempNow, "7");
    EXPECT_EQ(weather.dateArray, (std::vector<std::string>{"2016-02-07", "星期日", "2016-02-08", "星期一"}));
    EXPECT_EQ(weather.timeStamp, fakes.clock.now() + std::chrono::microseconds(1234567));
}

TEST_F(DataModelTest, AnUnreadableFileIsMovedAsideNotOverwritten)
{
    const std::string damaged = "bplist00 this was the user's list, damaged";
    test::writeText(home / "Citys.plist", damaged);

    DataModel model(fakes.platform);
    EXPECT_TRUE(model.citys.empty());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("moved it to " + model.setAsidePath()), std::string::npos);
    EXPECT_EQ(model.setAsidePath(), (home / "Citys.plist.unreadable-20160206T080000Z").string());

    model.seedDefaultCities();
    EXPECT_EQ(test::readText(model.setAsidePath()), damaged);
    EXPECT_EQ(DataModel(fakes.platform).citys.size(), 2u);
    EXPECT_EQ(listFiles(), (std::vector<std::string>{"Citys.plist", "Citys.plist.lock", "Citys.plist.unreadable-20160206T080000Z"}));
}

TEST_F(DataModelTest, ASecondUnreadableFileGetsItsOwnName)
{
    test::writeText(home / "Citys.plist.unreadable-20160206T080000Z", "older");
    test::writeText(home / "Citys.plist", "newer");
    DataModel model(fakes.platform);
    EXPECT_EQ(model.setAsidePath(), (home / "Citys.plist.unreadable-20160206T080000Z-2").string());
    EXPECT_EQ(test::readText(home / "Citys.plist.unreadable-20160206T080000Z"), "older");
}

TEST_F(DataModelTest, AFailedSaveIsLoggedAndTheListStaysForTheNextSavePoint)
{
    DataModel model(fakes.platform);
    // A folder in the file's place makes the replace fail, for root too.
    std::filesystem::create_directories(home / "Citys.plist" / "x");
    model.seedDefaultCities();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("cannot save the city list"), std::string::npos);
    EXPECT_EQ(model.citys.size(), 2u);

    std::filesystem::remove_all(home / "Citys.plist");
    EXPECT_TRUE(model.saveCitys());
    EXPECT_EQ(DataModel(fakes.platform).citys.size(), 2u);
}

TEST_F(DataModelTest, WidgetCityIsTheFirstCityAndNothingWhenThereIsNone)
{
    DataModel model(fakes.platform);
    model.setWidgetCityToFirstCity(); // empty list: no write, no failure
    EXPECT_EQ(fakes.settings.existingSuite(keys::suiteName), nullptr);

    model.citys.push_back(std::make_shared<City>("上海", "CN101020100", Weather::blank(fakes.clock.now())));
    model.setWidgetCityToFirstCity();
    auto *suite = fakes.settings.existingSuite(keys::suiteName);
    ASSERT_NE(suite, nullptr);
    EXPECT_EQ(suite->stringForKey(keys::displayCityID), "CN101020100");
    EXPECT_EQ(suite->stringForKey(keys::displayCityName), "上海");
    EXPECT_EQ(suite->synchronizations, 1);

    fakes.settings.suitesAvailable = false;
    model.citys.front()->cityID = "X";
    model.setWidgetCityToFirstCity();
    EXPECT_EQ(suite->stringForKey(keys::displayCityID), "CN101020100");
}
