// Two programs share one city list file: each save applies only what that program changed, by
// identity, to the file as it is now. Two models on one folder stand for the two programs.
#include "core/DataModel.h"

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/fake/FakePlatform.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmora;

namespace {

struct CityListMergeTest : ::testing::Test {
    test::TempDir home;
    fake::FakePlatform fakes{home.path()};
    std::vector<std::string> logged;
    LogCapture capture{[this](std::string_view line) { logged.emplace_back(line); }};

    CityRef city(const std::string &name, const std::string &id, const std::string &tempNow = "")
    {
        auto weather = Weather::blank(fakes.clock.now());
        weather->tempNow = tempNow;
        return std::make_shared<City>(name, id, std::move(weather));
    }
    // The file holds these cities (A, B, C... with ids "ID-A"...).
    void store(const std::string &names)
    {
        CityList list;
        for (char name : names)
            list.push_back(city(std::string(1, name), "ID-" + std::string(1, name)));
        ASSERT_FALSE(writeFileAtomically(home / "Citys.plist", archiveCitys(list)));
    }
    static std::string names(const CityList &citys)
    {
        std::string out;
        for (const auto &c : citys)
            out += c->isLocation ? "@" + c->cityName : c->cityName;
        return out;
    }
    std::string onDisk() const
    {
        return names(unarchiveCitys(test::readText(home / "Citys.plist")));
    }
    CityRef find(DataModel &model, const std::string &name)
    {
        const auto at = std::ranges::find_if(model.citys, [&](const CityRef &c) { return c->cityName == name; });
        return at == model.citys.end() ? nullptr : *at;
    }
    void removeFrom(DataModel &model, const std::string &name) { std::erase(model.citys, find(model, name)); }
    void moveTo(DataModel &model, const std::string &name, std::size_t to)
    {
        const CityRef moved = find(model, name);
        std::erase(model.citys, moved);
        model.citys.insert(model.citys.begin() + static_cast<std::ptrdiff_t>(to), moved);
    }
};

} // namespace

// Each row: what one program does, what the other does meanwhile (both read "ABCD" first, the
// first saves first), and the file afterwards. No change is lost and nothing removed comes back.
TEST_F(CityListMergeTest, ConcurrentChangesAreMergedByIdentity)
{
    using Change = std::function<void(CityListMergeTest &, DataModel &)>;
    struct Case {
        const char *what;
        Change first;
        Change second;
        const char *expected;
    };
    auto add = [](const char *name) {
        return [name](CityListMergeTest &t, DataModel &m) { m.citys.push_back(t.city(name, std::string("ID-") + name)); };
    };
    auto remove = [](const char *name) { return [name](CityListMergeTest &t, DataModel &m) { t.removeFrom(m, name); }; };
    auto move = [](const char *name, std::size_t to) {
        return [name, to](CityListMergeTest &t, DataModel &m) { t.moveTo(m, name, to); };
    };
    auto nothing = [](CityListMergeTest &, DataModel &) {};
    const Case cases[] = {
        {"two adds", add("X"), add("Y"), "ABCDXY"},
        {"the same city added twice is there once", add("X"), add("X"), "ABCDX"},
        {"add and remove", add("X"), remove("B"), "ACDX"},
        {"two removes", remove("A"), remove("C"), "BD"},
        {"the same city removed twice", remove("B"), remove("B"), "ACD"},
        {"move and add", move("D", 0), add("X"), "DABCX"},
        {"move and remove", move("A", 3), remove("C"), "BDA"},
        {"remove and a move of the removed city", remove("B"), move("B", 0), "ACD"},
        {"two moves", move("A", 3), move("D", 0), "DBCA"},
        {"nothing changed writes nothing new", nothing, add("X"), "ABCDX"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        store("ABCD");
        DataModel first(fakes.platform);
        DataModel second(fakes.platform);
        c.first(*this, first);
        c.second(*this, second);
        ASSERT_TRUE(first.saveCitys());
        ASSERT_TRUE(second.saveCitys());
        EXPECT_EQ(onDisk(), c.expected);
        // The second now holds the merged list; the first takes it at its next save.
        EXPECT_EQ(names(second.citys), c.expected);
        ASSERT_TRUE(first.saveCitys());
        EXPECT_EQ(names(first.citys), c.expected);
        EXPECT_EQ(onDisk(), c.expected);
    }
}

TEST_F(CityListMergeTest, ARefreshChangesOnlyThatCitysWeatherAndKeepsTheScreensObjects)
{
    store("ABC");
    DataModel window(fakes.platform);
    DataModel terminal(fakes.platform);
    const CityRef shownB = find(window, "B");
    const auto *shownWeather = shownB->cityWeather.get();

    find(terminal, "C")->cityWeather->tempNow = "30";
    ASSERT_TRUE(terminal.saveCitys());
    find(window, "A")->cityWeather->tempNow = "10";
    ASSERT_TRUE(window.saveCitys());

    const CityList saved = unarchiveCitys(test::readText(home / "Citys.plist"));
    EXPECT_EQ(saved[0]->cityWeather->tempNow, "10");
    EXPECT_EQ(saved[1]->cityWeather->tempNow, "");
    EXPECT_EQ(saved[2]->cityWeather->tempNow, "30") << "the other program's refresh is kept";
    // The window's pages hold the same objects, now with the other program's weather.
    EXPECT_EQ(find(window, "B"), shownB);
    EXPECT_EQ(find(window, "B")->cityWeather.get(), shownWeather);
    EXPECT_EQ(find(window, "C")->cityWeather->tempNow, "30");
    EXPECT_FALSE(window.listChangedByOthers()) << "same cities, same order";

    // A refresh of a city another program removed meanwhile does not bring it back.
    terminal.saveCitys();
    removeFrom(terminal, "B");
    ASSERT_TRUE(terminal.saveCitys());
    shownB->cityWeather->tempNow = "20";
    ASSERT_TRUE(window.saveCitys());
    EXPECT_EQ(onDisk(), "AC");
    EXPECT_TRUE(window.listChangedByOthers());
}

TEST_F(CityListMergeTest, TerminationMarksEveryCityWithoutWritingBackOldWeather)
{
    store("AB");
    DataModel window(fakes.platform);
    DataModel terminal(fakes.platform);
    for (const auto &c : window.citys)
        c->firstTime = false; // their pages refreshed
    ASSERT_TRUE(window.saveCitys());
    terminal.saveCitys();
    find(terminal, "B")->cityWeather->tempNow = "25";
    ASSERT_TRUE(terminal.saveCitys());

    for (const auto &c : window.citys)
        c->firstTime = true;
    ASSERT_TRUE(window.saveCitys());
    const CityList saved = unarchiveCitys(test::readText(home / "Citys.plist"));
    EXPECT_TRUE(saved[0]->firstTime && saved[1]->firstTime);
    EXPECT_EQ(saved[1]->cityWeather->tempNow, "25");
}

TEST_F(CityListMergeTest, TheLocationCityIsOneAtTheHeadAndFollowsItsRenaming)
{
    store("AB");
    DataModel window(fakes.platform);
    DataModel terminal(fakes.platform);
    auto here = city("L", "ID-L");
    here->isLocation = true;
    window.citys.insert(window.citys.begin(), here);
    terminal.citys.push_back(city("X", "ID-X"));
    ASSERT_TRUE(terminal.saveCitys());
    ASSERT_TRUE(window.saveCitys());
    EXPECT_EQ(onDisk(), "@LABX");

    // Renamed in place as the device moves, while the other program moves a city.
    here->cityName = "M";
    here->cityID = "ID-M";
    terminal.saveCitys();
    moveTo(terminal, "X", 1);
    ASSERT_TRUE(terminal.saveCitys());
    ASSERT_TRUE(window.saveCitys());
    EXPECT_EQ(onDisk(), "@MXAB");
    EXPECT_EQ(window.citys.front(), here);
}

TEST_F(CityListMergeTest, RemovalsOfEveryCityByTwoProgramsLeaveTheLastOnes)
{
    store("AB");
    DataModel first(fakes.platform);
    DataModel second(fakes.platform);
    removeFrom(first, "A");
    removeFrom(second, "B");
    ASSERT_TRUE(first.saveCitys());
    EXPECT_FALSE(first.keptRemovedCities());
    ASSERT_TRUE(second.saveCitys());
    EXPECT_TRUE(second.keptRemovedCities());
    EXPECT_EQ(onDisk(), "B");
}

TEST_F(CityListMergeTest, ASaveWritesOnlyWhenSomethingChanged)
{
    store("AB");
    DataModel model(fakes.platform);
    const FileSignature before = fileSignature(home / "Citys.plist");
    ASSERT_TRUE(model.saveCitys());
    EXPECT_EQ(fileSignature(home / "Citys.plist"), before);
    EXPECT_FALSE(model.fileChangedElsewhere());
}

TEST_F(CityListMergeTest, SeedingNeverAddsToAListThatHasCities)
{
    DataModel early(fakes.platform); // started before the file existed
    store("A");
    early.seedDefaultCities();
    EXPECT_EQ(names(early.citys), "A");
    EXPECT_EQ(onDisk(), "A");

    std::filesystem::remove(home / "Citys.plist");
    DataModel fresh(fakes.platform);
    fresh.seedDefaultCities();
    EXPECT_EQ(onDisk(), "北京上海");
    fresh.seedDefaultCities();
    EXPECT_EQ(onDisk(), "北京上海");
}

TEST_F(CityListMergeTest, AFailedSaveKeepsTheChangeForTheNextOne)
{
    store("AB");
    DataModel model(fakes.platform);
    model.citys.push_back(city("X", "ID-X"));
    // A folder in the file's place: nothing can be written, and nothing is moved away.
    std::filesystem::remove(home / "Citys.plist");
    std::filesystem::create_directories(home / "Citys.plist" / "x");
    EXPECT_FALSE(model.saveCitys());
    EXPECT_TRUE(model.hasUnsavedChanges());
    EXPECT_TRUE(std::filesystem::is_directory(home / "Citys.plist"));

    std::filesystem::remove_all(home / "Citys.plist");
    store("AC"); // another program wrote meanwhile
    ASSERT_TRUE(model.saveCitys());
    EXPECT_FALSE(model.hasUnsavedChanges());
    EXPECT_EQ(onDisk(), "ACX");
}
