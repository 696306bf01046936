#include "service/OpenMeteoTerms.h"

#include <algorithm>
#include <cmath>

namespace velmora::service {

namespace {

struct WmoRow {
    int wmo;
    int code; // the protocol's condition code
};

// WMO 4677 codes as Open-Meteo uses them. Sorted by WMO code (searched with lower_bound).
constexpr WmoRow wmoTable[] = {
    {0, 100},  // clear: 晴
    {1, 102},  // mainly clear: 少云
    {2, 101},  // partly cloudy: 多云
    {3, 104},  // overcast: 阴
    {45, 501}, // fog: 雾
    {48, 501}, // depositing rime fog: 雾
    {51, 309}, // light drizzle: 毛毛雨/细雨
    {53, 309}, // moderate drizzle: 毛毛雨/细雨
    {55, 305}, // dense drizzle: 小雨
    {56, 313}, // light freezing drizzle: 冻雨
    {57, 313}, // dense freezing drizzle: 冻雨
    {61, 305}, // slight rain: 小雨
    {63, 306}, // moderate rain: 中雨
    {65, 307}, // heavy rain: 大雨
    {66, 313}, // light freezing rain: 冻雨
    {67, 313}, // heavy freezing rain: 冻雨
    {71, 400}, // slight snow: 小雪
    {73, 401}, // moderate snow: 中雪
    {75, 402}, // heavy snow: 大雪
    {77, 400}, // snow grains: 小雪
    {80, 300}, // slight rain showers: 阵雨
    {81, 300}, // moderate rain showers: 阵雨
    {82, 301}, // violent rain showers: 强阵雨
    {85, 407}, // slight snow showers: 阵雪
    {86, 407}, // heavy snow showers: 阵雪
    {95, 302}, // thunderstorm: 雷阵雨
    {96, 303}, // thunderstorm with slight hail: 强雷阵雨
    {99, 304}, // thunderstorm with heavy hail: 雷阵雨伴有冰雹
};

constexpr int unknownCondition = 999;

const WmoRow *rowOf(int wmo)
{
    const auto found = std::lower_bound(std::begin(wmoTable), std::end(wmoTable), wmo,
                                        [](const WmoRow &row, int value) { return row.wmo < value; });
    return found != std::end(wmoTable) && found->wmo == wmo ? &*found : nullptr;
}

// Lower bounds of Beaufort forces 1 … 12 in m/s.
constexpr double beaufortFloors[] = {0.3, 1.6, 3.4, 5.5, 8.0, 10.8, 13.9, 17.2, 20.8, 24.5, 28.5, 32.7};

} // namespace

int conditionForWmo(std::optional<int> wmo)
{
    const WmoRow *row = wmo ? rowOf(*wmo) : nullptr;
    return row ? row->code : unknownCondition;
}

std::optional<int> worstWmo(std::span<const std::optional<int>> codes)
{
    std::optional<int> worst;
    for (const std::optional<int> &code : codes)
        if (code && rowOf(*code) && (!worst || *code > *worst))
            worst = code;
    return worst;
}

int dayCondition(std::optional<int> worstWmoCode, std::optional<double> dayPrecipitationMm)
{
    const int code = conditionForWmo(worstWmoCode);
    const bool rain = worstWmoCode == 61 || worstWmoCode == 63 || worstWmoCode == 65;
    if (rain && dayPrecipitationMm) {
        if (*dayPrecipitationMm >= 250)
            return 312; // 特大暴雨
        if (*dayPrecipitationMm >= 100)
            return 311; // 大暴雨
        if (*dayPrecipitationMm >= 50)
            return 310; // 暴雨
    }
    return code;
}

int beaufortForce(double metresPerSecond)
{
    int force = 0;
    for (const double floor : beaufortFloors)
        if (metresPerSecond >= floor)
            ++force;
    return force;
}

Wind windFrom(double metresPerSecond, double bearingDegrees)
{
    Wind wind;
    wind.force = beaufortForce(metresPerSecond);
    const long bearing = std::lround(bearingDegrees);
    wind.degrees = static_cast<int>(((bearing % 360) + 360) % 360);
    wind.speedKmh = static_cast<int>(std::lround(metresPerSecond * 3.6));
    wind.variable = wind.force == 0;
    return wind;
}

} // namespace velmora::service
