#include "core/WeatherDisplayManager.h"

#include <gtest/gtest.h>

#include <string>

using namespace velmora;
namespace wdm = velmora::WeatherDisplayManager;

namespace {
struct Case {
    const char *input, *output;
};
} // namespace

TEST(WeatherDisplayManager, ConditionTextEveryRow)
{
    const Case cases[] = {
        {"阵雨", "陣雨"}, {"Shower Rain", "陣雨"},
        {"强阵雨", "强陣雨"}, {"Heavy Shower Rain", "强陣雨"},
        {"雷阵雨", "雷陣雨"}, {"Thundershower", "雷陣雨"},
        {"强雷阵雨", "强雷陣雨"}, {"Heavy Thunderstorm", "强雷陣雨"},
        {"雷阵雨伴有冰雹", "雷陣雨伴有冰雹"}, {"Hail", "雷陣雨伴有冰雹"},
        {"毛毛雨/细雨", "細雨"}, {"Drizzle Rain", "細雨"}, {"细雨", "細雨"},
        {"冻雨", "凍雨"}, {"Freezing Rain", "凍雨"},
        {"雨夹雪", "雨夾雪"}, {"Sleet", "雨夾雪"},
        {"阵雨夹雪", "陣雨夾雪"}, {"Shower Snow", "陣雨夾雪"},
        {"阵雪", "陣雪"}, {"Snow Flurry", "陣雪"},
        {"薄雾", "薄霧"}, {"Mist", "薄霧"},
        {"雾", "霧"}, {"Foggy", "霧"},
        {"扬沙", "揚沙"}, {"Sand", "揚沙"},
        {"Sunny/Clear", "晴"},
        {"Cloudy", "多云"},
        {"Few Clouds", "少云"},
        {"Partly Cloudy", "晴间多云"},
        {"Overcast", "阴"},
        {"Light Rain", "小雨"},
        {"Moderate Rain", "中雨"},
        {"Heavy Rain", "大雨"},
        {"Extreme Rain", "极端降雨"},
        {"Storm", "暴雨"},
        {"Heavy Storm", "大暴雨"},
        {"Severe Storm", "特大暴雨"},
        {"Light Snow", "小雪"},
        {"Moderate Snow", "中雪"},
        {"Heavy Snow", "大雪"},
        {"Snowstorm", "暴雪"},
        {"Rain And Snow", "雨雪天气"},
        {"Haze", "霾"},
        {"Dust", "浮尘"},
        {"Volcanic Ash", "火山灰"},
        {"Duststorm", "沙尘暴"},
        {"Sandstorm", "强沙尘暴"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wdm::conditionText(c.input), c.output) << c.input;
}

TEST(WeatherDisplayManager, ConditionTextLeavesEverythingElseUnchanged)
{
    // Whole-string, case-sensitive matching: no trimming, no partial match.
    for (const char *input : {"晴", "多云", "阴", "小雨", "sleet", "SUNNY/CLEAR", "sunny/clear", " Sleet", "Sleet ",
             "Sunny", "Clear", "毛毛雨", "阵", "", "陣雨", "Heavy", "Sand Storm"})
        EXPECT_EQ(wdm::conditionText(input), input) << input;
}

TEST(WeatherDisplayManager, WindScaleTextEveryRowAndFallback)
{
    const Case cases[] = {
        {"平静", "风力 1 級"}, {"有风", "风力 2 級"}, {"微风", "风力 3 級"}, {"和风", "风力 4 級"},
        {"清风", "风力 5 級"}, {"强风", "风力 6 級"}, {"劲风", "风力 7 級"}, {"强风/劲风", "风力 6－7 級"},
        {"疾风", "风力 7 級"}, {"大风", "风力 8 級"}, {"烈风", "风力 9 級"},
        // Anything else is wrapped as it stands.
        {"3-4", "风力 3-4 級"}, {"10", "风力 10 級"}, {"", "风力  級"}, {"微風", "风力 微風 級"},
        {"强风/", "风力 强风/ 級"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wdm::windScaleText(c.input), c.output) << c.input;
}

TEST(WeatherDisplayManager, LookAlikeCharactersAreExact)
{
    // 风 U+98CE, 力 U+529B, － U+FF0D (not an ASCII hyphen), 級 U+7D1A (not 级 U+7EA7), ・ U+30FB (not ·).
    EXPECT_EQ(wdm::windScaleText("强风/劲风"), "\u98CE\u529B 6\uFF0D7 \u7D1A");
    EXPECT_EQ(wdm::windScaleText("微风"), "\u98CE\u529B 3 \u7D1A");
    EXPECT_EQ(wdm::airQualityText("良", "56"), "56\u30FB\u7A7A\u6C14\u8CEA\u91CF\u826F");
    EXPECT_EQ(wdm::airQualityText("", ""), "\xE3\x83\xBB");
}

TEST(WeatherDisplayManager, WindDirectionTextEveryRowAndFallback)
{
    const Case cases[] = {
        {"东风", "风向正东"}, {"E", "风向正东"},
        {"南风", "风向正南"}, {"S", "风向正南"},
        {"西风", "风向正西"}, {"W", "风向正西"},
        {"北风", "风向正北"}, {"N", "风向正北"},
        {"东南风", "风向东南"}, {"ESE", "风向东南"}, {"SE", "风向东南"}, {"SSE", "风向东南"},
        {"东北风", "风向东北"}, {"NE", "风向东北"}, {"NNE", "风向东北"}, {"ENE", "风向东北"},
        {"西南风", "风向西南"}, {"SSW", "风向西南"}, {"SW", "风向西南"}, {"WSW", "风向西南"},
        {"西北风", "风向西北"}, {"WNW", "风向西北"}, {"NW", "风向西北"}, {"NNW", "风向西北"},
        {"无持续风向", "无持續风向"},
        // Unchanged.
        {"旋转风", "旋转风"}, {"e", "e"}, {"se", "se"}, {"NNEE", "NNEE"}, {"", ""}, {"东", "东"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wdm::windDirectionText(c.input), c.output) << c.input;
}

TEST(WeatherDisplayManager, AirQualityTextPutsTheValueFirst)
{
    const struct {
        const char *grade, *value, *text;
    } cases[] = {
        {"优", "35", "35・空气質量优"},
        {"良", "56", "56・空气質量良"},
        {"轻度污染", "120", "120・輕度污染"},
        {"严重污染", "320", "320・嚴重污染"},
        {"中度污染", "160", "160・中度污染"},
        {"重度污染", "230", "230・重度污染"},
        {"", "160", "160・"},
        {"良", "", "・空气質量良"},
        {"", "", "・"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wdm::airQualityText(c.grade, c.value), c.text) << c.grade << " " << c.value;
}

TEST(WeatherDisplayManager, TemperatureRangeText)
{
    EXPECT_EQ(wdm::temperatureRangeText("12", "20"), "12 - 20 度");
    EXPECT_EQ(wdm::temperatureRangeText("-3", "5"), "-3 - 5 度");
    EXPECT_EQ(wdm::temperatureRangeText(" 1", "2 "), " 1 - 2  度");
    EXPECT_EQ(wdm::temperatureRangeText("", ""), " -  度");
}

TEST(WeatherDisplayManager, ChineseDateTextOfTheListedDates)
{
    const Case cases[] = {
        {"2016-05-21", "五月廿一"}, {"2016-10-01", "十月一日"}, {"2016-12-30", "十二月卅日"},
        {"2016-01-10", "一月十日"}, {"2016-11-11", "十一月十一"}, {"2016-02-20", "二月廿日"},
        {"2016-07-31", "七月卅一"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wdm::chineseDateText(c.input), c.output) << c.input;
}

TEST(WeatherDisplayManager, ChineseDateTextOfEveryMonthAndDay)
{
    const char *const months[] = {"一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月",
        "十一月", "十二月"};
    const char *const days[] = {"一日", "二日", "三日", "四日", "五日", "六日", "七日", "八日", "九日", "十日",
        "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "廿日",
        "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "卅日", "卅一"};
    for (int month = 1; month <= 12; ++month)
        for (int day = 1; day <= 31; ++day) {
            char date[16];
            std::snprintf(date, sizeof date, "2016-%02d-%02d", month, day);
            EXPECT_EQ(wdm::chineseDateText(date), std::string(months[month - 1]) + days[day - 1]) << date;
        }
}

TEST(WeatherDisplayManager, ChineseDateTextReadsCharacterPositionsAndIsSafeOnShortInput)
{
    const Case cases[] = {
        // Positions, not parsing: only characters 5, 6, 8 and 9 count.
        {"2016-05-21T08:00", "五月廿一"},
        {"xxxxx05x21", "五月廿一"},
        {"２０１６-05-21", "五月廿一"}, // wide digits in the year still take one position each
        {"2016-00-00", "月日"},
        {"2016-05-41", "五月一"},
        {"2016-2x-0y", ""},
        // Too short to hold a date: no text rather than a partial one.
        {"", ""}, {"2016", ""}, {"2016-05", ""}, {"2016-05-2", ""}, {"２０１６-05-2", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wdm::chineseDateText(c.input), c.output) << c.input;
}

TEST(WeatherDisplayManager, MonthAndDayWords)
{
    const Case months[] = {
        {"1", "一月"}, {"2", "二月"}, {"3", "三月"}, {"4", "四月"}, {"5", "五月"},
        {"6", "六月"}, {"7", "七月"}, {"8", "八月"}, {"9", "九月"}, {"0", "月"},
        {"", ""}, {"10", ""}, {"a", ""}, {"一", ""},
    };
    for (const auto &c : months)
        EXPECT_EQ(wdm::chineseMonthText(c.input), c.output) << c.input;

    const Case days[] = {
        {"01", "一日"}, {"02", "二日"}, {"03", "三日"}, {"04", "四日"}, {"05", "五日"},
        {"06", "六日"}, {"07", "七日"}, {"08", "八日"}, {"09", "九日"}, {"00", "日"},
        {"11", "一"}, {"25", "五"}, {"39", "九"}, {"x7", "七"}, {"10", "日"}, {"x0", "日"},
        {"0x", ""}, {"1", ""}, {"", ""}, {"123", ""},
    };
    for (const auto &c : days)
        EXPECT_EQ(wdm::chineseDayText(c.input), c.output) << c.input;
}
