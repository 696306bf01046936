/*
 * Checks ColorManager's rules: substring tests for snow and rain, the choice of background
 * picture, and the text colour drawn over a background. Each picture test builds a blank Weather
 * at a chosen instant, sets only its current condition, and asks for the picture. The beijing and
 * background helpers carry all of that setup. The expected names encode the priority festival,
 * then night, then condition. The picture colours come from FakePictures, so the text-colour
 * checks depend on that fake's table.
 */
#include "app/ColorManager.h"

#include "platform/fake/FakePictures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace velmora;
using namespace std::chrono;

namespace {

// Wall-clock time in Beijing (UTC+8 all year) as an instant.
Date beijing(int y, unsigned m, unsigned d, int hour, int minute = 0)
{
    // Subtracting eight hours turns the Beijing wall-clock reading into the UTC instant. For
    // example, beijing(2016, 3, 10, 12) is 04:00 UTC that day. An hour below 8 goes negative and
    // rolls back into the previous UTC day through the chrono arithmetic.
    return Date(sys_days{year{y} / month{m} / day{d}} + hours{hour - 8} + minutes{minute});
}

// The region defaults to CN, so most cases read the hour and the date in Beijing time. The zone
// test passes DE for the same instant and gets a different picture.
std::string background(const std::string &condition, Date instant, std::string_view region = "CN")
{
    auto weather = Weather::blank(instant);
    // Only weatherNow is set and the blank Weather's other fields stay as they start, so the
    // picture depends only on the condition, the instant and the region.
    weather->weatherNow = condition;
    return std::string(ColorManager::backgroundImage(*weather, instant, region));
}

// An ordinary day: no festival, noon.
const Date noon = beijing(2016, 3, 10, 12);

} // namespace

// Matching is case-sensitive and by substring. "Rain And Snow" hits both tests, lowercase "snow"
// and "rain" hit neither, and "Sleet" or "Thundershower" hit nothing at all.
TEST(ColorManager, SnowAndRainAreSubstringTestsOnTheExactText)
{
    struct Case {
        const char *condition;
        bool snow, rain;
    };
    const Case cases[] = {
        {"小雪", true, false},  {"阵雨", false, true},   {"雨夹雪", true, true},
        {"Rain And Snow", true, true}, {"Heavy Snow", true, false}, {"Light Rain", false, true},
        {"Sleet", false, false}, {"snow", false, false}, {"rain", false, false},
        {"Thundershower", false, false}, {"", false, false}, {"晴", false, false},
    };
    for (const auto &c : cases) {
        // The streamed condition names the failing case in the test output.
        EXPECT_EQ(ColorManager::hasSnow(c.condition), c.snow) << c.condition;
        EXPECT_EQ(ColorManager::hasRain(c.condition), c.rain) << c.condition;
    }
}

// Every case uses noon on an ordinary day, so neither a festival nor night can override the
// condition rule.
TEST(ColorManager, ByDayTheFirstMatchingConditionRuleDecides)
{
    struct Case {
        const char *condition;
        const char *picture;
    };
    // A text that holds the fragments of two rules takes the earlier one. For example, 雨夹雪 gives
    // SnowBG although it also contains rain. A text that matches no rule, such as "Storm", falls
    // through to SunnyBG.
    const Case cases[] = {
        // sand, dust, ash
        {"沙尘暴", "SandBG"}, {"扬沙", "SandBG"}, {"浮尘", "SandBG"}, {"火山灰", "SandBG"},
        {"Sand", "SandBG"}, {"Duststorm", "SandBG"}, {"Volcanic Ash", "SandBG"},
        // fog: the Chinese fragment anywhere, the English words only as the whole text
        {"雾", "FoggyBG"}, {"薄雾", "FoggyBG"}, {"Foggy", "FoggyBG"}, {"Mist", "FoggyBG"},
        {"Light Mist", "SunnyBG"}, {"Foggy Morning", "SunnyBG"},
        // haze likewise
        {"霾", "HazeBG"}, {"Haze", "HazeBG"}, {"Light Haze", "SunnyBG"},
        // snow before rain
        {"雨夹雪", "SnowBG"}, {"雨雪天气", "SnowBG"}, {"Rain And Snow", "SnowBG"}, {"大雪", "SnowBG"},
        {"阵雨", "RainBG"}, {"Shower Rain", "RainBG"},
        // overcast shows rain
        {"阴", "RainBG"}, {"Overcast", "RainBG"},
        // sunny before cloudy
        {"晴", "SunnyBG"}, {"晴间多云", "SunnyBG"}, {"Sunny/Clear", "SunnyBG"}, {"Partly Cloudy", "SunnyBG"},
        {"多云", "CloudBG"}, {"少云", "CloudBG"}, {"Few Clouds", "CloudBG"}, {"Cloudy", "CloudBG"},
        // everything else
        {"", "SunnyBG"}, {"Thundershower", "SunnyBG"}, {"Storm", "SunnyBG"}, {"Hail", "SunnyBG"},
        {"Sleet", "SunnyBG"}, {"Sunny", "SunnyBG"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(background(c.condition, noon), c.picture) << c.condition;
}

TEST(ColorManager, FestivalsWinOverNightAndNightOverWeather)
{
    struct Case {
        Date instant;
        const char *condition;
        const char *picture;
    };
    // The festival dates move from year to year. 15 September is the festival in 2016 but plain
    // night in 2017. Both ends of the festival day, 00:00 and 23:59, still count, and the
    // following midnight does not.
    const Case cases[] = {
        {beijing(2016, 1, 1, 22), "小雨", "YuanDanBG"},
        {beijing(2016, 2, 7, 12), "大雪", "YuanDanBG"}, // New Year's Eve
        {beijing(2016, 6, 9, 3), "阴", "DuanWuBG"},
        {beijing(2016, 8, 9, 12), "霾", "QiXiBG"},
        {beijing(2016, 9, 15, 22), "小雨", "ZhongQiuBG"},
        {beijing(2016, 9, 15, 0), "多云", "ZhongQiuBG"},
        {beijing(2016, 9, 15, 23, 59), "多云", "ZhongQiuBG"},
        {beijing(2017, 9, 15, 22), "小雨", "ClearNightBG"}, // 2017's Mid-Autumn day is 4 October
        {beijing(2017, 10, 4, 22), "小雨", "ZhongQiuBG"},
        {beijing(2026, 9, 25, 21), "晴", "ZhongQiuBG"},
        {beijing(2026, 9, 26, 0), "晴", "ClearNightBG"},
        {beijing(2026, 2, 16, 20), "小雪", "YuanDanBG"}, // New Year's Eve, the 29th of the twelfth month
        {beijing(2026, 2, 17, 20), "小雪", "ClearNightBG"},
        {beijing(2026, 6, 19, 12), "阴", "DuanWuBG"},
        {beijing(2026, 8, 19, 12), "霾", "QiXiBG"},
        {beijing(2027, 1, 1, 12), "大雪", "YuanDanBG"},
        {beijing(2026, 3, 3, 12), "小雨", "RainBG"}, // the Lantern festival of 2026
        {beijing(2016, 9, 16, 0), "小雨", "ClearNightBG"},
        {beijing(2016, 2, 22, 22), "小雨", "ClearNightBG"}, // the Lantern festival keeps the usual sky
        {beijing(2016, 2, 22, 12), "小雨", "RainBG"},
        {beijing(2016, 3, 10, 22), "沙尘暴", "ClearNightBG"},
        {beijing(2016, 3, 10, 22), "大雪", "ClearNightBG"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(background(c.condition, c.instant), c.picture) << c.condition;
}

TEST(ColorManager, NightStartsAtFivePmAndEndsAtSixAmCityTime)
{
    // The boundaries are half-open. 16:59 is still day and 17:00 is night, while 05:59 the next
    // morning is night and 06:00 is day again.
    EXPECT_EQ(background("多云", beijing(2016, 3, 10, 16, 59)), "CloudBG");
    EXPECT_EQ(background("多云", beijing(2016, 3, 10, 17, 0)), "ClearNightBG");
    EXPECT_EQ(background("多云", beijing(2016, 3, 11, 5, 59)), "ClearNightBG");
    EXPECT_EQ(background("多云", beijing(2016, 3, 11, 6, 0)), "CloudBG");
}

TEST(ColorManager, TheCitysOwnZoneDecidesTheHourAndTheDate)
{
    // 18:00 in Beijing is 11:00 in Berlin.
    EXPECT_EQ(background("多云", beijing(2016, 3, 10, 18), "CN"), "ClearNightBG");
    // At the same instant, DE moves the hour to daytime, so the condition rule picks CloudBG.
    EXPECT_EQ(background("多云", beijing(2016, 3, 10, 18), "DE"), "CloudBG");
    // 01:00 on the Mid-Autumn day in Beijing is still the evening before in Berlin.
    EXPECT_EQ(background("多云", beijing(2016, 9, 15, 1), "CN"), "ZhongQiuBG");
    // The German date is still 14 September, so the festival rule misses and only the night rule
    // applies.
    EXPECT_EQ(background("多云", beijing(2016, 9, 15, 1), "DE"), "ClearNightBG");
}

TEST(ColorManager, TextColourIsWhiteOnTheCloudySkyAndContrastsElsewhere)
{
    fake::FakePictures pictures;
    // The cloudy picture's colour is the one exception to the contrast rule. It is recognised by
    // exact equality with the colour FakePictures gives for CloudBG.
    const Color cloud = pictures.colors.at("CloudBG");
    // This is an ASSERT rather than an EXPECT: if plain contrast already gave white here, the next
    // check could not show the exception.
    ASSERT_EQ(colorWithContrastingBlackOrWhiteColorOn(cloud), Color::black()); // a light sky…
    EXPECT_EQ(ColorManager::textColor(pictures, cloud), Color::white());     // …still gets white text

    struct Case {
        Color background;
        Color expected;
    };
    // The half-alpha case matches the cloudy colour in RGB but is not equal to it, so it gets
    // ordinary contrast.
    const Case cases[] = {
        {pictures.colors.at("SunnyBG"), Color::black()},
        {pictures.colors.at("SnowBG"), Color::black()},
        {pictures.colors.at("ClearNightBG"), Color::white()},
        {pictures.colors.at("RainBG"), Color::white()},
        {Color{cloud.red, cloud.green, cloud.blue, 0.5}, Color::black()}, // only the exact colour counts
        {Color::white(), Color::black()},
        {flatNavyBlueColorDark(), Color::white()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ColorManager::textColor(pictures, c.background), c.expected) << c.background.red;

    // Without a cloudy picture to compare with, every colour just gets its contrast.
    pictures.colors.erase("CloudBG");
    // With CloudBG erased the same colour matches no entry, and the result is the plain contrast,
    // black.
    EXPECT_EQ(ColorManager::textColor(pictures, cloud), Color::black());
}
