#include "core/WeatherDisplayManager.h"

#include "platform/Utf8.h"

#include <array>
#include <vector>

namespace velmora::WeatherDisplayManager {
namespace {

// One row of a text table: every accepted input (whole-string, case-sensitive) and its text.
struct Row {
    std::array<std::string_view, 4> inputs;
    std::string_view output;
};

template <std::size_t N>
const Row *findRow(const std::array<Row, N> &table, std::string_view input)
{
    for (const auto &row : table)
        for (const auto accepted : row.inputs)
            if (!accepted.empty() && accepted == input)
                return &row;
    return nullptr;
}

// Condition texts. The first thirteen rows take the Chinese or the English name and give traditional characters;
// the rest translate English names only. 强 stays simplified on purpose.
constexpr std::array<Row, 35> conditions{{
    {{"阵雨", "Shower Rain"}, "陣雨"},
    {{"强阵雨", "Heavy Shower Rain"}, "强陣雨"},
    {{"雷阵雨", "Thundershower"}, "雷陣雨"},
    {{"强雷阵雨", "Heavy Thunderstorm"}, "强雷陣雨"},
    {{"雷阵雨伴有冰雹", "Hail"}, "雷陣雨伴有冰雹"},
    {{"毛毛雨/细雨", "Drizzle Rain", "细雨"}, "細雨"},
    {{"冻雨", "Freezing Rain"}, "凍雨"},
    {{"雨夹雪", "Sleet"}, "雨夾雪"},
    {{"阵雨夹雪", "Shower Snow"}, "陣雨夾雪"},
    {{"阵雪", "Snow Flurry"}, "陣雪"},
    {{"薄雾", "Mist"}, "薄霧"},
    {{"雾", "Foggy"}, "霧"},
    {{"扬沙", "Sand"}, "揚沙"},
    {{"Sunny/Clear"}, "晴"},
    {{"Cloudy"}, "多云"},
    {{"Few Clouds"}, "少云"},
    {{"Partly Cloudy"}, "晴间多云"},
    {{"Overcast"}, "阴"},
    {{"Light Rain"}, "小雨"},
    {{"Moderate Rain"}, "中雨"},
    {{"Heavy Rain"}, "大雨"},
    {{"Extreme Rain"}, "极端降雨"},
    {{"Storm"}, "暴雨"},
    {{"Heavy Storm"}, "大暴雨"},
    {{"Severe Storm"}, "特大暴雨"},
    {{"Light Snow"}, "小雪"},
    {{"Moderate Snow"}, "中雪"},
    {{"Heavy Snow"}, "大雪"},
    {{"Snowstorm"}, "暴雪"},
    {{"Rain And Snow"}, "雨雪天气"},
    {{"Haze"}, "霾"},
    {{"Dust"}, "浮尘"},
    {{"Volcanic Ash"}, "火山灰"},
    {{"Duststorm"}, "沙尘暴"},
    {{"Sandstorm"}, "强沙尘暴"},
}};

// Wind forces, as the service writes them and as the page shows them. 級 is U+7D1A and the dash
// in 6－7 is U+FF0D (fullwidth hyphen-minus).
constexpr std::array<Row, 11> windScales{{
    {{"平静"}, "风力 1 級"},
    {{"有风"}, "风力 2 級"},
    {{"微风"}, "风力 3 級"},
    {{"和风"}, "风力 4 級"},
    {{"清风"}, "风力 5 級"},
    {{"强风"}, "风力 6 級"},
    {{"劲风"}, "风力 7 級"},
    {{"强风/劲风"}, "风力 6－7 級"},
    {{"疾风"}, "风力 7 級"},
    {{"大风"}, "风力 8 級"},
    {{"烈风"}, "风力 9 級"},
}};

// Wind directions. Eight-point Chinese names and sixteen-point compass codes fold onto eight directions.
constexpr std::array<Row, 9> windDirections{{
    {{"东风", "E"}, "风向正东"},
    {{"南风", "S"}, "风向正南"},
    {{"西风", "W"}, "风向正西"},
    {{"北风", "N"}, "风向正北"},
    {{"东南风", "ESE", "SE", "SSE"}, "风向东南"},
    {{"东北风", "NE", "NNE", "ENE"}, "风向东北"},
    {{"西南风", "SSW", "SW", "WSW"}, "风向西南"},
    {{"西北风", "WNW", "NW", "NNW"}, "风向西北"},
    {{"无持续风向"}, "无持續风向"},
}};

// Air-quality grades, shown after the value and "・" (U+30FB).
constexpr std::array<Row, 4> airQualities{{
    {{"优"}, "空气質量优"},
    {{"良"}, "空气質量良"},
    {{"轻度污染"}, "輕度污染"},
    {{"严重污染"}, "嚴重污染"},
}};

// Month words, by the month's units digit; "0" gives the 月 of 十月.
constexpr std::array<Row, 10> monthWords{{
    {{"1"}, "一月"},
    {{"2"}, "二月"},
    {{"3"}, "三月"},
    {{"4"}, "四月"},
    {{"5"}, "五月"},
    {{"6"}, "六月"},
    {{"7"}, "七月"},
    {{"8"}, "八月"},
    {{"9"}, "九月"},
    {{"0"}, "月"},
}};

// Day words, by the day's units digit: days 1 to 9 (tens "0") end in 日, the rest take the bare numeral;
// a units "0" always gives 日 (十日, 廿日, 卅日).
struct DayWord {
    std::string_view units, afterZeroTens, afterOtherTens;
};
constexpr std::array<DayWord, 10> dayWords{{
    {"1", "一日", "一"},
    {"2", "二日", "二"},
    {"3", "三日", "三"},
    {"4", "四日", "四"},
    {"5", "五日", "五"},
    {"6", "六日", "六"},
    {"7", "七日", "七"},
    {"8", "八日", "八"},
    {"9", "九日", "九"},
    {"0", "日", "日"},
}};

// The day's tens digit; "0" and anything else add nothing.
constexpr std::array<Row, 3> dayTens{{
    {{"1"}, "十"},
    {{"2"}, "廿"},
    {{"3"}, "卅"},
}};

} // namespace

std::string conditionText(std::string_view condition)
{
    const auto *row = findRow(conditions, condition);
    return std::string(row ? row->output : condition);
}

std::string temperatureRangeText(std::string_view low, std::string_view high)
{
    std::string text(low);
    text += " - ";
    text += high;
    text += " 度";
    return text;
}

std::string windScaleText(std::string_view scale)
{
    if (const auto *row = findRow(windScales, scale))
        return std::string(row->output);
    std::string text = "风力 ";
    text += scale;
    text += " 級";
    return text;
}

std::string windDirectionText(std::string_view direction)
{
    const auto *row = findRow(windDirections, direction);
    return std::string(row ? row->output : direction);
}

std::string airQualityText(std::string_view grade, std::string_view index)
{
    // The number always comes first.
    const auto *row = findRow(airQualities, grade);
    std::string text(index);
    text += "・";
    text += row ? row->output : grade;
    return text;
}

std::string chineseDateText(std::string_view date)
{
    // Read by character position, never parsed: 5-6 the month, 8-9 the day of "yyyy-MM-dd".
    // Anything shorter is not a date and has no text.
    const auto chars = utf8::characters(date);
    if (chars.size() < 10)
        return {};
    std::string text = chars[5] == "1" ? "十" : "";
    text += chineseMonthText(chars[6]);
    if (const auto *row = findRow(dayTens, chars[8]))
        text += row->output;
    std::string day(chars[8]);
    day += chars[9];
    text += chineseDayText(day);
    return text;
}

std::string chineseMonthText(std::string_view unitsDigit)
{
    const auto *row = findRow(monthWords, unitsDigit);
    return std::string(row ? row->output : std::string_view{});
}

std::string chineseDayText(std::string_view tensAndUnits)
{
    const auto chars = utf8::characters(tensAndUnits);
    if (chars.size() != 2)
        return {};
    for (const auto &row : dayWords)
        if (row.units == chars[1])
            return std::string(chars[0] == "0" ? row.afterZeroTens : row.afterOtherTens);
    return {};
}

} // namespace velmora::WeatherDisplayManager
