// Settings files written by someone else: standard tools may save a suite in the binary form, and a
// damaged file may hold anything. They are read, or ignored, but never end the program.
#include "platform/PlistSettingsStore.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace velmora;

namespace {

// Python's plistlib writes the file, as an independent writer.
void writeWithPython(const std::filesystem::path &file, const std::string &dictionary)
{
    const std::string command = "python3 -c 'import plistlib,sys,datetime; plistlib.dump(" + dictionary
        + ", open(sys.argv[1], \"wb\"), fmt=plistlib.FMT_BINARY)' " + file.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

} // namespace

TEST(SettingsFile, ABinaryFileReadsLikeTheXmlOne)
{
    test::TempDir dir;
    const auto file = dir / "group.com.tallowmere.Velmora.plist";
    writeWithPython(file, "{\"DisplayCityID\": \"CN101020100\", \"DisplayCityName\": \"上海\", \"AqiDisplay\": True, "
                          "\"Kinds\": [0, 3, 16], \"Names\": [\"a\", \"北京\"], \"Real\": 2.5, \"Neg\": -42, "
                          "\"RefreshTime\": datetime.datetime(2016, 12, 14, 7, 20, 0), \"Ignored\": {\"x\": 1}}");
    PlistSettingsStore store(file);
    EXPECT_EQ(store.stringForKey("DisplayCityID"), "CN101020100");
    EXPECT_EQ(store.stringForKey("DisplayCityName"), "上海");
    EXPECT_TRUE(store.boolForKey("AqiDisplay"));
    EXPECT_EQ(store.integerArrayForKey("Kinds"), (std::vector<std::int64_t>{0, 3, 16}));
    EXPECT_EQ(store.storedValue("Names"), SettingValue(std::vector<std::string>{"a", "北京"}));
    EXPECT_EQ(store.storedValue("Real"), SettingValue(2.5));
    EXPECT_EQ(store.storedValue("Neg"), SettingValue(std::int64_t{-42}));
    EXPECT_EQ(store.dateForKey("RefreshTime"),
              Date(std::chrono::sys_days{std::chrono::year{2016} / 12 / 14} + std::chrono::hours{7} + std::chrono::minutes{20}));
    EXPECT_FALSE(store.storedValue("Ignored"));

    // The next write keeps every key, in our own form.
    store.setString("LastTempNow", "18");
    PlistSettingsStore reread(file);
    EXPECT_EQ(reread.stringForKey("DisplayCityName"), "上海");
    EXPECT_EQ(reread.stringForKey("LastTempNow"), "18");
}

// A NUL inside a string or a key made the property-list library abort the whole process.
TEST(SettingsFile, NulBytesInStringsAndKeysDoNotEndTheProgram)
{
    test::TempDir dir;
    const auto file = dir / "group.com.tallowmere.Velmora.plist";
    writeWithPython(file, "{\"DisplayCityID\": \"CN\\x00101\", \"Key\\x00Nul\": \"x\", \"Names\": [\"a\\x00b\"], "
                          "\"DisplayCityName\": \"北京\"}");
    PlistSettingsStore store(file);
    EXPECT_EQ(store.stringForKey("DisplayCityID"), std::string("CN\0" "101", 6));
    EXPECT_EQ(store.stringForKey("DisplayCityName"), "北京");
    store.setString("LastTempNow", "18");
    EXPECT_EQ(PlistSettingsStore(file).stringForKey("LastTempNow"), "18");
}

// Keys are written as C strings, so a key with a NUL byte in a damaged file became, on the next write,
// the key before its NUL, written over that key's real value.
TEST(SettingsFile, AKeyWithANulByteCannotOverwriteTheKeyBeforeIt)
{
    test::TempDir dir;
    const auto file = dir / "group.com.tallowmere.Velmora.plist";
    writeWithPython(file, "{\"DisplayCityID\": \"CN101020100\", \"DisplayCityID\\x00Old\": \"CN999\"}");
    PlistSettingsStore store(file);
    EXPECT_EQ(store.stringForKey("DisplayCityID"), "CN101020100");
    store.setString("LastTempNow", "18");
    PlistSettingsStore reread(file);
    EXPECT_EQ(reread.stringForKey("DisplayCityID"), "CN101020100");
    EXPECT_EQ(reread.stringForKey("LastTempNow"), "18");
}
