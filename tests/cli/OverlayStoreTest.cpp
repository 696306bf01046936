// The preview's settings: its own writes over the files' values, and several keys still in one read
// of the file underneath (the widget city's id and name belong together).
#include "cli/Hosting.h"

#include "platform/fake/MemorySettings.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(OverlayStoreTest, SeveralKeysComeFromOneReadOfTheBaseWithThePreviewsWritesOnTop)
{
    fake::MemorySettingsStore base;
    base.setString("DisplayCityID", "CN101020100");
    base.setString("DisplayCityName", "上海");
    base.setString("LastTempNow", "18");
    cli::OverlayStore overlay(base);
    overlay.setString("LastTempNow", "3");
    overlay.removeValue("DisplayCityName");

    int reads = 0;
    base.afterRead = [&] { ++reads; };
    const auto values = overlay.storedValues({"DisplayCityID", "DisplayCityName", "LastTempNow", "Missing"});
    EXPECT_EQ(reads, 1);
    const std::vector<std::optional<SettingValue>> expected = {SettingValue(std::string("CN101020100")), std::nullopt,
                                                               SettingValue(std::string("3")), std::nullopt};
    EXPECT_EQ(values, expected);
    EXPECT_EQ(base.stringForKey("LastTempNow"), "18") << "the file keeps its value";
}
