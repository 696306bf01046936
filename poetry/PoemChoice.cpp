#include "PoemChoice.h"

#include "PoemCalendar.h"

#include "core/SettingsKeys.h"
#include "platform/Log.h"

#include <climits>
#include <numeric>

namespace velmora::PoemManager {

namespace {

// The poem choice reads festival days and months in China time, whatever the city's own region.
constexpr std::string_view chinaRegion = "CN";

constexpr std::int64_t daguanKind = 9;

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

Couplet drawFrom(const CoupletTable &table, RandomSource &random)
{
    if (table.empty()) // no table is empty; never index one that is
        return {};
    return table[random.uniform(static_cast<std::uint32_t>(table.size()))];
}

std::vector<std::int64_t> allKinds()
{
    std::vector<std::int64_t> kinds(kindCount);
    std::iota(kinds.begin(), kinds.end(), 0);
    return kinds;
}

// The festival of the day in China time, tested in calendar order; -1 when there is none.
std::int64_t festivalKind(std::string_view year, std::string_view month, std::string_view day)
{
    using Test = bool (*)(std::string_view, std::string_view, std::string_view);
    static constexpr Test tests[] = {isYuandan, isChuxi, isYuanxi, isDuanwu, isQixi, isZhongqiu};
    constexpr std::int64_t firstFestivalKind = 11;
    for (std::int64_t i = 0; i < std::ssize(tests); ++i)
        if (tests[i](year, month, day))
            return firstFestivalKind + i;
    return -1;
}

bool isFirstHalfOfYear(std::string_view month)
{
    // "01" … "06"; the text always has two digits.
    return month.size() == 2 && (month[0] == '0' && month[1] >= '0' && month[1] <= '6');
}

} // namespace

ConditionClass conditionClass(std::string_view condition)
{
    if (contains(condition, "雪") || contains(condition, "Snow"))
        return ConditionClass::snow;
    if (contains(condition, "雨") || contains(condition, "Rain"))
        return ConditionClass::rain;
    if (contains(condition, "沙") || contains(condition, "尘"))
        return ConditionClass::sandDust;
    if (contains(condition, "雾") || contains(condition, "霾"))
        return ConditionClass::fogHaze;
    return ConditionClass::other;
}

int temperatureValue(std::string_view tempNow)
{
    std::size_t at = 0;
    while (at < tempNow.size() && (tempNow[at] == ' ' || (tempNow[at] >= '\t' && tempNow[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < tempNow.size() && (tempNow[at] == '+' || tempNow[at] == '-'))
        negative = tempNow[at++] == '-';
    // Accumulate towards the sign so INT_MIN is reachable, and stop at the ends of int.
    long long value = 0;
    for (; at < tempNow.size() && tempNow[at] >= '0' && tempNow[at] <= '9'; ++at) {
        const int digit = tempNow[at] - '0';
        value = negative ? value * 10 - digit : value * 10 + digit;
        if (value > INT_MAX)
            return INT_MAX;
        if (value < INT_MIN)
            return INT_MIN;
    }
    return static_cast<int>(value);
}

const CoupletTable &tableForWeather(const Weather &weather, Date now)
{
    const std::string year = yearString(now, chinaRegion);
    const std::string month = monthString(now, chinaRegion);
    const std::string day = dayString(now, chinaRegion);
    if (const auto festival = festivalKind(year, month, day); festival >= 0)
        return coupletsForKind(festival);

    const ConditionClass condition = conditionClass(weather.weatherNow);
    switch (condition) {
    case ConditionClass::snow:
        return coupletsForKind(8); // 冬・飞雪, whatever the temperature
    case ConditionClass::sandDust:
        return sandDustCouplets();
    case ConditionClass::fogHaze:
        return fogCouplets();
    case ConditionClass::rain:
    case ConditionClass::other:
        break;
    }

    const bool rain = condition == ConditionClass::rain;
    const bool firstHalf = isFirstHalfOfYear(month);
    const int temperature = temperatureValue(weather.tempNow);
    if (temperature >= 20)
        return coupletsForKind(rain ? 4 : 3); // 夏・驟雨 : 夏・艷阳
    if (temperature >= 10) {
        if (firstHalf)
            return coupletsForKind(rain ? 1 : 0); // 春・烟雨 : 春・朝暉
        return coupletsForKind(rain ? 6 : 5);     // 秋・夜雨 : 秋・晴照
    }
    if (rain)
        return coupletsForKind(firstHalf ? 1 : 6);
    return coupletsForKind(7); // 冬・暄霽
}

Couplet coupletForWeather(const Weather &weather, Date now, RandomSource &random)
{
    return drawFrom(tableForWeather(weather, now), random);
}

Couplet randomCouplet(std::span<const std::int64_t> kinds, RandomSource &random)
{
    if (kinds.empty()) {
        const auto every = allKinds();
        return randomCouplet(every, random);
    }
    const auto kind = kinds[random.uniform(static_cast<std::uint32_t>(kinds.size()))];
    return drawFrom(coupletsForKind(kind), random);
}

Couplet randomDaguanCouplet(RandomSource &random)
{
    return drawFrom(coupletsForKind(daguanKind), random);
}

std::vector<std::int64_t> storedKindsOrAll(SettingsStore &store, std::string_view key)
{
    auto kinds = store.integerArrayForKey(key);
    if (kinds.empty()) {
        kinds = allKinds();
        store.setIntegerArray(key, kinds);
        if (!store.synchronize())
            logLine("could not save the poem kinds under " + std::string(key));
    }
    return kinds;
}

Couplet upperCouplet(SettingsStore &store, const Weather &weather, Date now, RandomSource &random)
{
    if (store.boolForKey(keys::customPoem))
        return randomCouplet(storedKindsOrAll(store, keys::abovePoemKindsArray), random);
    return coupletForWeather(weather, now, random);
}

Couplet lowerCouplet(SettingsStore &store, RandomSource &random)
{
    const Couplet couplet = store.boolForKey(keys::customPoem)
                                ? randomCouplet(storedKindsOrAll(store, keys::bottomPoemKindsArray), random)
                                : randomDaguanCouplet(random);
    return {horizontalLine(couplet.first), horizontalLine(couplet.second)};
}

std::string horizontalLine(std::string_view verticalLine)
{
    std::string line;
    line.reserve(verticalLine.size());
    for (const char c : verticalLine)
        if (c != '\n')
            line += c;
    return line;
}

} // namespace velmora::PoemManager
