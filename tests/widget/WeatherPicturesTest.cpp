#include "widget/TodayViewController.h"

#include "platform/fake/FakePlatform.h"
#include "platform/fake/FakeWidgetHost.h"
#include "tests/support/TempDir.h"
#include "widget/PoemPictures.h"

#include <gtest/gtest.h>

#include <set>

using namespace velmora;

namespace {

struct WeatherPicturesTest : ::testing::Test {
    test::TempDir home;
    fake::FakePlatform fakes{home.path()};
    fake::FakeWidgetHost host;
    TodayViewController widget{fakes.platform, host};

    // The poem picture for a draw of `draw` (so the number is draw + 1).
    std::string poem(const std::string &code, const std::string &temp, const std::string &month, std::uint32_t draw = 6)
    {
        widget.month = month;
        fakes.random.queue(draw);
        return widget.poemForWeather(code, temp);
    }
};

TEST_F(WeatherPicturesTest, EveryConditionCodeHasItsIcon)
{
    const std::pair<const char *, const char *> rows[] = {
        {"100", "QingLabel"},          {"101", "DuoYunLabel"},        {"102", "ShaoYunLabel"},
        {"103", "QingJianDuoYunLabel"}, {"104", "YinLabel"},           {"300", "ZhenYuLabel"},
        {"301", "QiangZhenYuLabel"},   {"302", "LeiZhenYuLabel"},     {"303", "QiangLeiZhenYuLabel"},
        {"304", "BingBaoLabel"},       {"305", "XiaoYuLabel"},        {"306", "ZhongYuLabel"},
        {"307", "DaYuLabel"},          {"308", "JiDuanJiangYuLabel"}, {"309", "XiYuLabel"},
        {"310", "BaoYuLabel"},         {"311", "DaBaoYuLabel"},       {"312", "TeDaBaoYuLabel"},
        {"313", "DongYuLabel"},        {"400", "XiaoXueLabel"},       {"401", "ZhongXueLabel"},
        {"402", "DaXueLabel"},         {"403", "BaoXueLabel"},        {"404", "YuJiaXueLabel"},
        {"405", "YuXueTianQiLabel"},   {"406", "ZhenYuJiaXueLabel"},  {"407", "ZhenXueLabel"},
        {"500", "BoWuLabel"},          {"501", "WuLabel"},            {"502", "MaiLabel"},
        {"503", "YangShaLabel"},       {"504", "FuChenLabel"},        {"506", "HuoShanHuiLabel"},
        {"507", "ShaChenBaoLabel"},    {"508", "QiangShaChenBaoLabel"},
        // No row of their own: the clear-sky icon.
        {"505", "QingLabel"},          {"999", "QingLabel"},          {"", "QingLabel"},
        {"1011", "QingLabel"},         {"10", "QingLabel"},           {" 101", "QingLabel"},
    };
    for (const auto &[code, image] : rows)
        EXPECT_EQ(TodayViewController::imageNameForWeather(code), image) << "code \"" << code << "\"";
}

TEST_F(WeatherPicturesTest, ThePoemFollowsBandFamilyAndMonthHalf)
{
    struct Case {
        const char *code;
        const char *temp;
        const char *month;
        const char *picture; // with a draw of 6, so every numbered picture ends in 7
    };
    const Case cases[] = {
        // clear and cloudy: 9 is cold, 10 and 19 are mild, 20 is warm
        {"101", "9", "04", "SunnyWinterPoem7"},
        {"101", "10", "06", "SunnySpringPoem7"},
        {"101", "19", "07", "SunnyAutumnPoem7"},
        {"101", "20", "01", "SunnySummerPoem7"},
        {"101", "25", "09", "SunnySummerPoem7"},
        {"100", "-3", "05", "SunnyWinterPoem7"},
        {"100", "abc", "05", "SunnyWinterPoem7"},  // no number: 0 degrees
        {"100", "15.5", "12", "SunnyAutumnPoem7"}, // only the leading digits count
        {"100", "+12", "03", "SunnySpringPoem7"},
        {"100", "99999999999999999999999", "03", "SunnySummerPoem7"},
        {"100", "-99999999999999999999999", "03", "SunnyWinterPoem7"},
        // rain: the month half decides below 20 degrees
        {"305", "15", "04", "RainySpringPoem7"},
        {"305", "15", "09", "RainyAutumnPoem7"},
        {"305", "3", "12", "RainyAutumnPoem7"},
        {"305", "3", "02", "RainySpringPoem7"},
        {"305", "-3", "06", "RainySpringPoem7"},
        {"305", "19", "07", "RainyAutumnPoem7"},
        {"310", "20", "04", "RainySummerPoem7"},
        // snow at any temperature
        {"400", "25", "07", "SnowWinterPoem7"},
        {"407", "-10", "01", "SnowWinterPoem7"},
        // fog, haze and dust
        {"500", "15", "04", "FoggyPoem7"},
        {"501", "30", "08", "FoggyPoem7"},
        {"502", "-2", "11", "FoggyPoem7"},
        {"503", "15", "04", "SandPoem1"},
        {"507", "30", "08", "SandPoem1"},
        {"507", "-5", "01", "SandPoem1"},
        // any other family takes the clear-sky column
        {"999", "5", "04", "SunnyWinterPoem7"},
        {"201", "12", "02", "SunnySpringPoem7"},
        {"", "22", "02", "SunnySummerPoem7"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(poem(c.code, c.temp, c.month), c.picture) << c.code << " at " << c.temp << " in month " << c.month;
}

TEST_F(WeatherPicturesTest, PictureNumbersRunFrom1To13)
{
    EXPECT_EQ(poem("101", "25", "05", 0), "SunnySummerPoem1");
    EXPECT_EQ(fakes.random.lastBound(), 13u);
    EXPECT_EQ(poem("101", "25", "05", 12), "SunnySummerPoem13");
    EXPECT_EQ(poem("501", "25", "05", 12), "FoggyPoem13");
    EXPECT_EQ(widget.randomIndex(0), 0);
    EXPECT_EQ(widget.randomIndex(-4), 0);

    // Every picture the widget can choose is one that exists.
    const auto all = PoemPictures::allPictureNames();
    const std::set<std::string> known(all.begin(), all.end());
    for (const char *code : {"100", "305", "400", "500", "507", "999"})
        for (const char *temp : {"-3", "15", "25"})
            for (const char *month : {"03", "10"})
                for (std::uint32_t draw = 0; draw < 13; ++draw)
                    EXPECT_TRUE(known.contains(poem(code, temp, month, draw))) << poem(code, temp, month, draw);
}

TEST_F(WeatherPicturesTest, FirstDigitAndFiveKindHelper)
{
    EXPECT_EQ(TodayViewController::firstDigitOfWeatherCode("305"), "3");
    EXPECT_EQ(TodayViewController::firstDigitOfWeatherCode(""), "");
    EXPECT_EQ(TodayViewController::firstDigitOfWeatherCode("雾"), "雾"); // a whole character
    EXPECT_EQ(TodayViewController::fiveKindHelper(4, "502"), "FoggyPoem4");
    EXPECT_EQ(TodayViewController::fiveKindHelper(4, "508"), "SandPoem1");
}

TEST_F(WeatherPicturesTest, AnEmptyTemperatureOrCodeLeavesBothPicturesEmpty)
{
    for (const auto &[code, temp] : {std::pair{"101", ""}, std::pair{"", "18"}}) {
        widget.weatherImageView.setImageName("YinLabel");
        widget.poemImageView.setImageName("SunnyWinterPoem1");
        widget.weatherCode = code;
        widget.tempNow = temp;
        widget.tempTodayString = "12/25";
        widget.updateUI();
        EXPECT_EQ(widget.tempNowLabel.text(), temp);
        EXPECT_EQ(widget.tempTodayLabel.text(), "12/25");
        EXPECT_EQ(widget.weatherImageView.imageName(), "");
        EXPECT_EQ(widget.poemImageView.imageName(), "");
    }
}

} // namespace
