#include "platform/PlistSettingsStore.h"

#include "platform/Log.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

using namespace velmora;
using namespace std::chrono_literals;

namespace {
const Date someDate = Date(std::chrono::microseconds(1481700000123456LL));
}

TEST(PlistSettingsStore, FallbacksApplyOnlyWhileAKeyWasNeverWritten)
{
    test::TempDir dir;
    PlistSettingsStore store(dir / "s.plist");
    store.registerDefaults({{"Flag", true}, {"Kinds", std::vector<std::int64_t>{0, 1, 2}}});

    EXPECT_TRUE(store.boolForKey("Flag"));
    EXPECT_EQ(store.integerArrayForKey("Kinds"), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_FALSE(store.storedValue("Flag"));

    store.setBool("Flag", false);
    EXPECT_FALSE(store.boolForKey("Flag"));
    // The fallback itself is never written.
    PlistSettingsStore reread(dir / "s.plist");
    EXPECT_FALSE(reread.storedValue("Kinds"));
    EXPECT_EQ(reread.storedValue("Flag"), SettingValue(false));
}

// A value of the wrong type (another program's, or one typed into the file by hand) reads as absent:
// the registered fallback answers, not the type's empty value.
TEST(PlistSettingsStore, AValueOfTheWrongTypeReadsAsAbsent)
{
    test::TempDir dir;
    {
        PlistSettingsStore writer(dir / "s.plist");
        writer.setString("AqiDisplay", "YES");
        writer.setBool("Name", true);
        writer.setString("Kinds", "0,1,2");
        writer.setString("When", "yesterday");
        writer.setString("Unregistered", "YES");
        ASSERT_TRUE(writer.synchronize());
    }
    PlistSettingsStore store(dir / "s.plist");
    store.registerDefaults({{"AqiDisplay", true},
                            {"Name", std::string("北京")},
                            {"Kinds", std::vector<std::int64_t>{0, 1}},
                            {"When", someDate}});
    EXPECT_TRUE(store.boolForKey("AqiDisplay")) << "\"YES\" is no boolean: the default shows the air quality";
    EXPECT_EQ(store.stringForKey("Name"), "北京");
    EXPECT_EQ(store.integerArrayForKey("Kinds"), (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(store.dateForKey("When"), someDate);
    EXPECT_FALSE(store.boolForKey("Unregistered"));
    EXPECT_EQ(store.stringForKey("Unregistered"), "YES");
    EXPECT_EQ(store.storedValue("AqiDisplay"), SettingValue(std::string("YES"))) << "reading changes nothing";

    // A value of the right type wins over the fallback as before, an integer counting as a boolean.
    store.setValue("AqiDisplay", std::int64_t{0});
    EXPECT_FALSE(store.boolForKey("AqiDisplay"));
    store.setBool("AqiDisplay", false);
    EXPECT_FALSE(store.boolForKey("AqiDisplay"));
}

TEST(PlistSettingsStore, EveryValueTypeSurvivesTheFile)
{
    test::TempDir dir;
    const std::vector<std::pair<std::string, SettingValue>> values = {
        {"Bool", true},
        {"Int", std::int64_t{-42}},
        {"Real", 2.5},
        {"String", std::string("北京 ・ 級")},
        {"Date", someDate},
        {"Ints", std::vector<std::int64_t>{16, 0, 3}},
        {"NoInts", std::vector<std::int64_t>{}},
        {"Strings", std::vector<std::string>{"a", "上海"}},
    };
    {
        PlistSettingsStore store(dir / "s.plist");
        for (const auto &[key, value] : values)
            store.setValue(key, value);
        EXPECT_TRUE(store.synchronize());
    }
    PlistSettingsStore reread(dir / "s.plist");
    for (const auto &[key, value] : values) {
        if (key == "Date") // dates are kept to the second, in memory and on disk alike
            EXPECT_EQ(reread.storedValue(key), SettingValue(std::chrono::floor<std::chrono::seconds>(someDate)));
        else
            EXPECT_EQ(reread.storedValue(key), value) << key;
    }
    reread.removeValue("Bool");
    EXPECT_FALSE(PlistSettingsStore(dir / "s.plist").storedValue("Bool"));
}

// The widget reads the city's id and name while the window changes them: it must never see the new
// id beside the old name.
TEST(PlistSettingsStore, KeysSetTogetherAreNeverSeenHalfChanged)
{
    test::TempDir dir;
    const auto file = dir / "suite.plist";
    const std::vector<std::pair<std::string, std::string>> cities = {{"CN101010100", "北京"}, {"CN101020100", "上海"}};
    PlistSettingsStore writer(file);
    writer.setValues({{"DisplayCityID", cities[0].first}, {"DisplayCityName", cities[0].second}});

    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        const std::map<std::string, std::string> names(cities.begin(), cities.end());
        // The live file, read as the widget reads it: both keys in one read.
        PlistSettingsStore store(file);
        for (int i = 0; i < 3000; ++i) {
            const auto both = store.stringsForKeys({"DisplayCityID", "DisplayCityName"});
            if (both.size() != 2)
                _exit(2);
            const auto &id = both[0];
            const auto &name = both[1];
            if (!id || !name || !names.contains(*id) || names.at(*id) != *name)
                _exit(1);
        }
        _exit(0);
    }
    for (int i = 0; i < 400; ++i) {
        const auto &[id, name] = cities[static_cast<std::size_t>(i % 2)];
        writer.setValues({{"DisplayCityID", id}, {"DisplayCityName", name}});
    }
    int status = 0;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a reader saw an id beside another city's name";
    // Unchanged keys cost no write: the file stays as it is.
    const auto before = std::filesystem::last_write_time(file);
    const auto &[id, name] = cities[1];
    writer.setValues({{"DisplayCityID", id}, {"DisplayCityName", name}});
    EXPECT_EQ(std::filesystem::last_write_time(file), before);
}

TEST(PlistSettingsStore, SeesWhatAnotherWriterReplaced)
{
    test::TempDir dir;
    PlistSettingsStore app(dir / "suite.plist");
    PlistSettingsStore widget(dir / "suite.plist");
    EXPECT_FALSE(widget.stringForKey("DisplayCityID"));
    app.setString("DisplayCityID", "CN101020100");
    EXPECT_EQ(widget.stringForKey("DisplayCityID"), "CN101020100");
    widget.setString("LastTempNow", "18");
    EXPECT_EQ(app.stringForKey("LastTempNow"), "18");
    EXPECT_EQ(app.stringForKey("DisplayCityID"), "CN101020100");
}

TEST(PlistSettingsStore, TwoProcessesWritingAtOnceLoseNoKey)
{
    test::TempDir dir;
    const auto file = dir / "group.plist";
    constexpr int perProcess = 150;
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = ::fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            PlistSettingsStore store(file);
            for (int i = 0; i < perProcess; ++i)
                store.setString("P" + std::to_string(p) + "K" + std::to_string(i), std::to_string(i));
            ::_exit(store.synchronize() ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    PlistSettingsStore store(file);
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < perProcess; ++i)
            EXPECT_EQ(store.stringForKey("P" + std::to_string(p) + "K" + std::to_string(i)), std::to_string(i));
}

TEST(PlistSettingsStore, AFailedWriteIsLoggedAndKeptForTheNextOne)
{
    test::TempDir dir;
    const auto file = dir / "s.plist";
    // A folder where the file should be makes the replace fail, for root too.
    std::filesystem::create_directories(file / "blocker");
    PlistSettingsStore store(file);
    std::vector<std::string> lines;
    {
        LogCapture capture([&](std::string_view line) { lines.emplace_back(line); });
        store.setBool("A", true);
        EXPECT_FALSE(store.synchronize());
    }
    ASSERT_GE(lines.size(), 1u);
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string &line) { return line.find("cannot save settings") != std::string::npos; }));
    EXPECT_TRUE(store.boolForKey("A"));

    std::filesystem::remove_all(file);
    EXPECT_TRUE(store.synchronize());
    EXPECT_EQ(PlistSettingsStore(file).storedValue("A"), SettingValue(true));
}

TEST(PlistSettingsSystem, RefusesSuiteNamesThatLeaveTheFolder)
{
    test::TempDir dir;
    PlistSettingsSystem system(dir.path());
    EXPECT_NE(system.suite("group.com.tallowmere.Velmora"), nullptr);
    for (const char *bad : {"", "../x", "a/b", ".hidden"})
        EXPECT_EQ(system.suite(bad), nullptr) << bad;
    EXPECT_EQ(system.suite("group.com.tallowmere.Velmora"), system.suite("group.com.tallowmere.Velmora"));
}

TEST(PlistSettingsStore, WritingWhatIsStoredLeavesTheFileAlone)
{
    test::TempDir dir;
    const auto file = dir / "s.plist";
    PlistSettingsStore store(file);
    store.setBool("EnableLocation", false);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    store.setBool("EnableLocation", false); // unchanged: no rewrite
    store.removeValue("NeverWritten");      // absent: nothing to remove
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);

    store.setBool("EnableLocation", true); // a real change replaces the file
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_TRUE(PlistSettingsStore(file).boolForKey("EnableLocation"));
}

TEST(PlistSettingsStore, AStringHoldingANulByteIsReadNotFatal)
{
    // The XML reader takes raw NUL bytes inside a string; reading such a value must not abort.
    test::TempDir dir;
    using namespace std::string_literals;
    test::writeText(dir / "s.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict><key>DisplayCityName</key><string>北\0京</string>"
        "<key>A</key><true/></dict></plist>\n"s);
    PlistSettingsStore store(dir / "s.plist");
    EXPECT_TRUE(store.boolForKey("A"));
    const auto name = store.stringForKey("DisplayCityName");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->substr(0, 3), "北");
}
