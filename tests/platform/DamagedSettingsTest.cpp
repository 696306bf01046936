// A settings file that is there but cannot be used is moved aside with one log line and never
// written over unseen; one that cannot be moved is kept and nothing is saved over it.
#include "platform/Log.h"
#include "platform/PlistSettingsStore.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;

namespace {

std::vector<std::filesystem::path> setAside(const std::filesystem::path &folder, const std::string &name)
{
    std::vector<std::filesystem::path> found;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(name + ".unreadable-"))
            found.push_back(entry.path());
    return found;
}

} // namespace

TEST(DamagedSettings, ADamagedFileIsMovedAsideWithOneMessageAndTheStoreStartsEmpty)
{
    const struct {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"not a property list", "this was the user's settings"},
        {"cut off", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>FirstTime</key><fal"},
        {"not a dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"},
        {"a damaged binary list", std::string("bplist00\x01\x02\x03", 11)},
        {"empty", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const auto file = dir / "com.tallowmere.Velmora.plist";
        test::writeText(file, c.bytes);
        std::vector<std::string> lines;
        LogCapture capture([&](std::string_view line) { lines.emplace_back(line); });

        PlistSettingsStore store(file);
        EXPECT_FALSE(store.storedValue("FirstTime"));
        const auto aside = setAside(dir.path(), "com.tallowmere.Velmora.plist");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(test::readText(aside.front()), c.bytes);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("moved it to " + aside.front().string()), std::string::npos) << lines[0];
        EXPECT_EQ(store.problem(), lines[0]);

        // The store works on from an empty file; the damaged one stays where it was put.
        store.setBool("FirstTime", false);
        EXPECT_TRUE(store.synchronize());
        EXPECT_EQ(PlistSettingsStore(file).storedValue("FirstTime"), SettingValue(false));
        EXPECT_EQ(test::readText(aside.front()), c.bytes);
        EXPECT_EQ(lines.size(), 1u);
    }
}

TEST(DamagedSettings, AFileThatCannotBeMovedIsNeverWrittenOver)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    test::TempDir dir;
    const auto folder = dir / "config";
    std::filesystem::create_directories(folder);
    const auto file = folder / "group.com.tallowmere.Velmora.plist";
    test::writeText(file, "damaged");
    ::chmod(folder.c_str(), 0500);
    std::vector<std::string> lines;
    {
        LogCapture capture([&](std::string_view line) { lines.emplace_back(line); });
        PlistSettingsStore suite(file);
        EXPECT_FALSE(suite.stringForKey("DisplayCityID"));
        suite.setString("DisplayCityID", "CN101010100");
        EXPECT_FALSE(suite.synchronize());
        EXPECT_NE(suite.problem().find("will not be overwritten"), std::string::npos) << suite.problem();
    }
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(test::readText(file), "damaged");
    ASSERT_GE(lines.size(), 1u);
    EXPECT_NE(lines[0].find(file.string()), std::string::npos);
}

TEST(DamagedSettings, TheSystemListsTheProblemsOfEveryStoreItOpened)
{
    test::TempDir dir;
    test::writeText(dir / "group.com.tallowmere.Velmora.plist", "damaged");
    LogCapture capture([](std::string_view) {});
    PlistSettingsSystem settings(dir.path());
    EXPECT_TRUE(settings.problems().empty());
    settings.standard().boolForKey("FirstTime");
    EXPECT_TRUE(settings.problems().empty()) << "no file is no problem";
    settings.suite("group.com.tallowmere.Velmora")->stringForKey("DisplayCityID");
    ASSERT_EQ(settings.problems().size(), 1u);
    EXPECT_NE(settings.problems()[0].find("group.com.tallowmere.Velmora.plist"), std::string::npos);
}
