#include "ColorManager.h"

#include "poetry/ChineseTimeManager.h"
#include "poetry/PoemCalendar.h"

#include <array>
#include <initializer_list>

namespace velmora::ColorManager {

namespace {

bool containsAny(std::string_view text, std::initializer_list<std::string_view> fragments)
{
    for (auto fragment : fragments)
        if (text.find(fragment) != std::string_view::npos)
            return true;
    return false;
}

bool equalsAny(std::string_view text, std::initializer_list<std::string_view> words)
{
    for (auto word : words)
        if (text == word)
            return true;
    return false;
}

// By the condition, first match wins. The order matters: sleet (雨夹雪, "Rain And Snow") snows because
// snow comes before rain, and "Partly Cloudy" is sunny because sunny comes before "Cloudy". The English
// words for fog and haze count only as the whole text.
struct ConditionRule {
    bool (*test)(std::string_view);
    std::string_view picture;
};

constexpr std::array conditionRules{
    ConditionRule{[](std::string_view c) { return containsAny(c, {"沙", "尘", "灰", "Sand", "Dust", "Volcanic Ash"}); },
                  backgrounds::sand},
    ConditionRule{[](std::string_view c) { return containsAny(c, {"雾"}) || equalsAny(c, {"Foggy", "Mist"}); },
                  backgrounds::foggy},
    ConditionRule{[](std::string_view c) { return containsAny(c, {"霾"}) || equalsAny(c, {"Haze"}); },
                  backgrounds::haze},
    ConditionRule{[](std::string_view c) { return hasSnow(c); }, backgrounds::snow},
    ConditionRule{[](std::string_view c) { return hasRain(c); }, backgrounds::rain},
    ConditionRule{[](std::string_view c) { return containsAny(c, {"阴"}) || equalsAny(c, {"Overcast"}); },
                  backgrounds::rain},
    ConditionRule{[](std::string_view c) { return containsAny(c, {"晴", "晴间多云", "Sunny/Clear", "Partly Cloudy"}); },
                  backgrounds::sunny},
    ConditionRule{[](std::string_view c) { return containsAny(c, {"多云", "少云", "Few Clouds", "Cloudy"}); },
                  backgrounds::cloud},
};

std::string_view festivalBackground(Date instant, std::string_view regionCode)
{
    const auto year = PoemManager::yearString(instant, regionCode);
    const auto month = PoemManager::monthString(instant, regionCode);
    const auto day = PoemManager::dayString(instant, regionCode);
    // The Lantern festival keeps the ordinary sky.
    if (PoemManager::isYuandan(year, month, day) || PoemManager::isChuxi(year, month, day))
        return backgrounds::yuanDan;
    if (PoemManager::isDuanwu(year, month, day))
        return backgrounds::duanWu;
    if (PoemManager::isQixi(year, month, day))
        return backgrounds::qiXi;
    if (PoemManager::isZhongqiu(year, month, day))
        return backgrounds::zhongQiu;
    return {};
}

} // namespace

bool hasSnow(std::string_view condition) { return containsAny(condition, {"雪", "Snow"}); }

bool hasRain(std::string_view condition) { return containsAny(condition, {"雨", "Rain"}); }

std::string_view backgroundImage(const Weather &weather, Date instant, std::string_view regionCode)
{
    if (const auto festival = festivalBackground(instant, regionCode); !festival.empty())
        return festival;
    if (ChineseTimeManager::isNight(instant, regionCode))
        return backgrounds::clearNight;
    for (const auto &rule : conditionRules)
        if (rule.test(weather.weatherNow))
            return rule.picture;
    return backgrounds::sunny;
}

Color textColor(const Pictures &pictures, const Color &background)
{
    // The cloudy sky gets white text whatever its colour, like the dark navy screens.
    if (const auto cloud = pictures.colorWithAverageColorFromImage(backgrounds::cloud); cloud && *cloud == background)
        return colorWithContrastingBlackOrWhiteColorOn(flatNavyBlueColorDark());
    return colorWithContrastingBlackOrWhiteColorOn(background);
}

} // namespace velmora::ColorManager
