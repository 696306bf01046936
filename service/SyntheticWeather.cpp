#include "service/SyntheticWeather.h"

#include "service/LocalTime.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <span>
#include <tuple>

namespace velmora::service {

std::uint64_t stableHash(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    hash += 0x9e3779b97f4a7c15ULL;
    hash = (hash ^ (hash >> 30)) * 0xbf58476d1ce4e5b9ULL;
    hash = (hash ^ (hash >> 27)) * 0x94d049bb133111ebULL;
    return hash ^ (hash >> 31);
}

namespace {

// Uniform draws in [0, 1) keyed by city, local day, hour and purpose.
class Draws {
public:
    Draws(const std::string &code, long long dayNumber, int hour) : prefix_(code + '|' + std::to_string(dayNumber) + '|' + std::to_string(hour) + '|') {}
    double operator()(std::string_view purpose) const
    {
        return static_cast<double>(stableHash(prefix_ + std::string(purpose)) >> 11) * 0x1.0p-53;
    }
    double between(std::string_view purpose, double low, double high) const { return low + (high - low) * (*this)(purpose); }

private:
    std::string prefix_;
};

struct Weighted {
    int code;
    double weight;
};

int pick(std::span<const Weighted> table, double u)
{
    double total = 0;
    for (const Weighted &row : table)
        total += row.weight;
    double target = u * total;
    for (const Weighted &row : table) {
        if (target < row.weight)
            return row.code;
        target -= row.weight;
    }
    return table.back().code;
}

// Sky on a dry day, from the condition table's 100-104.
constexpr Weighted drySky[] = {{100, 30}, {101, 25}, {102, 8}, {103, 15}, {104, 22}};
constexpr Weighted rain[] = {{305, 36}, {306, 18}, {307, 7}, {300, 14}, {301, 4}, {309, 8}, {310, 3}, {311, 1}, {312, 0.3}, {308, 0.2}};
// Cold-season rain is light: no downpours below about 12 °C.
constexpr Weighted coolRain[] = {{305, 55}, {306, 18}, {309, 14}, {300, 10}, {307, 3}};
constexpr Weighted summerRain[] = {{302, 30}, {300, 18}, {305, 18}, {306, 12}, {307, 7}, {303, 4}, {310, 6}, {311, 2}, {304, 0.3}, {312, 0.5}};
constexpr Weighted nearFreezing[] = {{404, 30}, {405, 15}, {406, 10}, {400, 20}, {305, 15}, {313, 5}, {309, 5}};
constexpr Weighted snow[] = {{400, 42}, {401, 24}, {402, 12}, {403, 4}, {407, 12}, {404, 6}};
constexpr Weighted mistAndFog[] = {{500, 50}, {501, 35}, {502, 15}};
constexpr Weighted winterSmog[] = {{502, 70}, {501, 15}, {500, 15}};
constexpr Weighted springDust[] = {{504, 45}, {503, 35}, {507, 15}, {508, 5}};
// Beaufort force of a day's wind.
constexpr Weighted windForce[] = {{0, 5}, {1, 18}, {2, 27}, {3, 25}, {4, 13}, {5, 7}, {6, 3}, {7, 1.3}, {8, 0.5}, {9, 0.2}};
// km/h at the middle of each Beaufort force.
constexpr int beaufortKmh[] = {1, 3, 9, 15, 24, 34, 44, 56, 68, 82, 96, 110, 125};

bool isPrecipitation(int code) { return code >= 300 && code < 500; }

// Province corrections of the latitude rule: high plateaus are far colder than their latitude says.
double altitudeCorrection(const std::string &province)
{
    struct Row {
        std::string_view province;
        double degrees;
    };
    static constexpr Row rows[] = {{"西藏自治区", -9}, {"青海省", -6}, {"云南省", -4}, {"贵州省", -3}, {"甘肃省", -2}, {"四川省", -1}};
    for (const Row &row : rows)
        if (province == row.province)
            return row.degrees;
    return 0;
}

struct Climate {
    double meanTemperature; // of the day, before the day's own anomaly
    bool north;             // dry north of the Qinling–Huai line
    bool arid;              // the north-west deserts, the plateau in its dry season
    int month;
};

Climate climateOf(const CityRecord &city, date::local_days day)
{
    const double lat = city.latitude;
    const date::year_month_day ymd(day);
    const int month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    // Fitted to the normals of 海口, 广州, 上海, 北京, 沈阳 and 哈尔滨: the north-east cools faster than
    // the latitude alone says, and its seasons swing wider.
    const double annualMean = 24.4 - 0.62 * (lat - 20.0) - (lat > 40.0 ? 0.6 * (lat - 40.0) : 0.0)
                              + altitudeCorrection(city.province);
    const double amplitude = std::clamp(5.5 + 0.55 * (lat - 20.0), 3.0, 22.0);
    // Coldest around 20 January, warmest six months later.
    const double phase = 2 * std::numbers::pi * (dayOfYear(day) - 20) / 365.25;
    // The north-western deserts, and the Tibetan plateau outside its summer rains.
    const bool arid = (lat > 35.0 && city.longitude < 108.0)
                      || (city.province == "西藏自治区" && (month <= 5 || month >= 10));
    return {annualMean - amplitude * std::cos(phase), lat > 33.0, arid, month};
}

// The day's temperature anomaly, smoothed over neighbouring days so the forecast does not jump.
double anomaly(const CityRecord &city, date::local_days day)
{
    const auto dayNoise = [&](date::local_days d) {
        return Draws(city.code, d.time_since_epoch().count(), -1).between("anomaly", -5.0, 5.0);
    };
    return 0.25 * dayNoise(day - date::days(1)) + 0.5 * dayNoise(day) + 0.25 * dayNoise(day + date::days(1));
}

int conditionFor(const CityRecord &city, const Climate &climate, double dayMean, const Draws &draws, std::string_view half)
{
    const bool summer = climate.month >= 6 && climate.month <= 8;
    const bool winter = climate.month == 12 || climate.month <= 2;
    const bool spring = climate.month >= 3 && climate.month <= 5;
    double wetChance = climate.north ? 0.10 + (summer ? 0.17 : 0.0) - (winter ? 0.04 : 0.0)
                                     : 0.28 + (summer ? 0.10 : 0.0) + (spring ? 0.05 : 0.0);
    if (climate.arid)
        wetChance *= 0.4;
    const std::string key(half);
    const double u = draws(key + "wet");
    if (u < wetChance) {
        const double kind = draws(key + "kind");
        if (dayMean <= -2)
            return pick(snow, kind);
        if (dayMean <= 2)
            return pick(nearFreezing, kind);
        if (summer && dayMean > 20)
            return pick(summerRain, kind);
        return pick(dayMean > 12 ? std::span<const Weighted>(rain) : std::span<const Weighted>(coolRain), kind);
    }
    if (u < wetChance + 0.05) {
        const double kind = draws(key + "obscured");
        if (climate.north && spring && city.longitude < 120.0)
            return pick(springDust, kind);
        if (climate.north && winter)
            return pick(winterSmog, kind);
        return pick(mistAndFog, kind);
    }
    return pick(drySky, draws(key + "sky"));
}

std::pair<int, int> dayConditions(const CityRecord &city, date::local_days day, double dayMean)
{
    const Draws draws(city.code, day.time_since_epoch().count(), -1);
    const Climate climate = climateOf(city, day);
    const int dayCode = conditionFor(city, climate, dayMean, draws, "day");
    // The night mostly keeps the day's weather.
    const int nightCode = draws("night-keeps") < 0.55 ? dayCode : conditionFor(city, climate, dayMean, draws, "night");
    return {dayCode, nightCode};
}

struct DayBasics {
    int minTemperature;
    int maxTemperature;
    int codeDay;
    int codeNight;
};

DayBasics dayBasics(const CityRecord &city, date::local_days day)
{
    const Climate climate = climateOf(city, day);
    const double mean = climate.meanTemperature + anomaly(city, day);
    const auto [codeDay, codeNight] = dayConditions(city, day, mean);
    double range = climate.north ? 11.0 : 8.0;
    if (climate.arid)
        range += 4.0;
    if (isPrecipitation(codeDay) || codeDay == 104 || codeDay == 501)
        range -= 4.0;
    range += Draws(city.code, day.time_since_epoch().count(), -1).between("range", -1.5, 1.5);
    const int low = static_cast<int>(std::lround(mean - range / 2));
    const int high = std::max(low + 1, static_cast<int>(std::lround(mean + range / 2)));
    return {low, high, codeDay, codeNight};
}

Wind windOf(const Climate &climate, const Draws &draws, int code)
{
    // Winter monsoon from the north-west, summer monsoon from the south-east.
    const bool winterHalf = climate.month >= 10 || climate.month <= 3;
    const double prevailing = winterHalf ? 320.0 : 150.0;
    const double spread = draws("wind-steady") < 0.6 ? 50.0 : 180.0;
    Wind wind;
    wind.degrees = static_cast<int>(std::lround(prevailing + draws.between("wind-dir", -spread, spread) + 360.0)) % 360;
    wind.force = pick(windForce, draws("wind-force"));
    if (code == 302 || code == 303 || code == 304 || (code >= 310 && code <= 312) || code == 403 || code >= 507)
        wind.force = std::min(wind.force + 2, 9);
    if (climate.north && (climate.month >= 3 && climate.month <= 5))
        wind.force = std::min(wind.force + 1, 9);
    wind.variable = wind.force <= 1;
    wind.speedKmh = beaufortKmh[wind.force];
    return wind;
}

std::pair<std::string, std::string> sunTimes(const CityRecord &city, date::local_days day)
{
    // Solar declination and hour angle; local clock is UTC+8 (China's single zone), noon shifted by
    // longitude and the equation of time.
    const double n = dayOfYear(day);
    const double rad = std::numbers::pi / 180.0;
    const double declination = 23.44 * rad * std::sin(2 * std::numbers::pi * (284 + n) / 365.0);
    const double b = 2 * std::numbers::pi * (n - 81) / 364.0;
    const double equationMinutes = 9.87 * std::sin(2 * b) - 7.53 * std::cos(b) - 1.5 * std::sin(b);
    // The sun's centre 0.833° below the horizon: refraction and the solar disc's radius.
    const double latitude = city.latitude * rad;
    const double cosOmega = std::clamp((std::sin(-0.833 * rad) - std::sin(latitude) * std::sin(declination))
                                           / (std::cos(latitude) * std::cos(declination)),
                                       -1.0, 1.0);
    const double halfDayHours = std::acos(cosOmega) / rad / 15.0;
    const double noon = 12.0 + (120.0 - city.longitude) / 15.0 - equationMinutes / 60.0;
    const auto text = [](double hours) {
        int minutes = static_cast<int>(std::lround(hours * 60.0));
        minutes = std::clamp(minutes, 0, 24 * 60 - 1);
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%02d:%02d", minutes / 60, minutes % 60);
        return std::string(buffer);
    };
    return {text(noon - halfDayHours), text(noon + halfDayHours)};
}

int humidityFor(int code, bool north, const Draws &draws, std::string_view key)
{
    const std::string k(key);
    if (code >= 500 && code <= 501)
        return static_cast<int>(draws.between(k + "hum", 88, 100));
    if (isPrecipitation(code))
        return static_cast<int>(draws.between(k + "hum", 78, 98));
    if (code >= 503)
        return static_cast<int>(draws.between(k + "hum", 8, 30));
    return static_cast<int>(north ? draws.between(k + "hum", 15, 65) : draws.between(k + "hum", 45, 85));
}

double precipitationFor(int code, const Draws &draws)
{
    struct Row {
        int code;
        double low, high; // mm a day
    };
    static constexpr Row rows[] = {{300, 2, 10},  {301, 10, 30},  {302, 5, 25},  {303, 20, 50}, {304, 10, 40},
                                   {305, 0.5, 8}, {306, 8, 20},   {307, 20, 45}, {308, 100, 200}, {309, 0.1, 2},
                                   {310, 45, 90}, {311, 90, 180}, {312, 250, 350}, {313, 1, 8},  {400, 0.5, 2.5},
                                   {401, 2.5, 5}, {402, 5, 10},   {403, 10, 20}, {404, 1, 8},   {405, 1, 8},
                                   {406, 1, 6},   {407, 0.5, 3}};
    for (const Row &row : rows)
        if (row.code == code)
            return std::round(draws.between("pcpn", row.low, row.high) * 10.0) / 10.0;
    return 0.0;
}

int visibilityFor(int code, const Draws &draws, std::string_view key)
{
    const std::string k(key);
    if (code == 501)
        return static_cast<int>(draws.between(k + "vis", 0, 1));
    if (code == 500 || code == 502 || code >= 504)
        return static_cast<int>(draws.between(k + "vis", 1, 5));
    if (code == 503)
        return static_cast<int>(draws.between(k + "vis", 2, 8));
    if (isPrecipitation(code))
        return static_cast<int>(draws.between(k + "vis", 3, 10));
    return static_cast<int>(draws.between(k + "vis", 8, 30));
}

std::optional<AirQuality> airQualityFor(const CityRecord &city, const Climate &climate, int code, const Draws &dayDraws,
                                        const Draws &hourDraws)
{
    // Air quality is reported for city-level codes (ending in 00 or 01), not for counties.
    if (!city.code.ends_with("00") && !city.code.ends_with("01"))
        return std::nullopt;
    const bool heatingSeason = climate.month >= 11 || climate.month <= 3;
    double base = climate.north ? (heatingSeason ? 115.0 : 75.0) : 55.0;
    if (climate.arid)
        base = 60.0;
    // A rough log-normal spread from three uniform draws.
    const double spread = (dayDraws("aqi1") + dayDraws("aqi2") + dayDraws("aqi3") - 1.5) * 1.1;
    double aqi = base * std::exp(spread) * hourDraws.between("aqi-hour", 0.85, 1.15);
    if (isPrecipitation(code))
        aqi *= 0.55;
    if (code == 502)
        aqi = std::max(aqi, 165.0 + 120.0 * dayDraws("haze"));
    if (code >= 503)
        aqi = std::max(aqi, 180.0 + 300.0 * dayDraws("dust"));
    AirQuality air;
    air.aqi = std::clamp(static_cast<int>(std::lround(aqi)), 8, 500);
    const bool dusty = code >= 503;
    air.pm25 = static_cast<int>(std::lround(air.aqi * (dusty ? 0.35 : 0.72)));
    air.pm10 = static_cast<int>(std::lround(air.aqi * (dusty ? 2.2 : 1.15)));
    air.no2 = static_cast<int>(std::lround(15 + air.aqi * 0.25));
    air.so2 = static_cast<int>(std::lround(3 + air.aqi * 0.06));
    air.o3 = static_cast<int>(std::lround(hourDraws.between("o3", 20, 120)));
    air.co = std::round((0.3 + air.aqi * 0.008) * 10.0) / 10.0;
    return air;
}

} // namespace

std::optional<CityWeather> SyntheticWeather::weather(const CityRecord &city, Date now) const
{
    const LocalReading local = localReading(now, "CN");
    const LocalReading utc = localReading(now, "");
    CityWeather weather;
    weather.updateLocal = dateTimeText(local.day, local.hour, local.minute);
    weather.updateUtc = dateTimeText(utc.day, utc.hour, utc.minute);

    for (int i = 0; i < 7; ++i) {
        const date::local_days day = local.day + date::days(i);
        const Climate climate = climateOf(city, day);
        const DayBasics basics = dayBasics(city, day);
        const Draws draws(city.code, day.time_since_epoch().count(), -1);
        DayForecast &forecast = weather.days[static_cast<std::size_t>(i)];
        forecast.date = dateText(day);
        forecast.codeDay = basics.codeDay;
        forecast.codeNight = basics.codeNight;
        forecast.minTemperature = basics.minTemperature;
        forecast.maxTemperature = basics.maxTemperature;
        forecast.humidity = humidityFor(basics.codeDay, climate.north, draws, "day");
        forecast.precipitation = precipitationFor(basics.codeDay, draws);
        forecast.rainChance = isPrecipitation(basics.codeDay) ? static_cast<int>(draws.between("pop", 60, 96))
                                                               : static_cast<int>(draws.between("pop", 0, 20));
        forecast.pressure = static_cast<int>(std::lround(1013 - 0.5 * (climate.meanTemperature - 15) + draws.between("pres", -8, 8)));
        forecast.visibility = visibilityFor(basics.codeDay, draws, "day");
        forecast.wind = windOf(climate, draws, basics.codeDay);
        std::tie(forecast.sunrise, forecast.sunset) = sunTimes(city, day);
    }

    // The current hour: between the night's low (about 05:00) and the afternoon high (about 14:00),
    // kept inside today's range so the page never shows a current temperature outside it.
    const DayForecast &today = weather.days[0];
    const DayBasics todayBasics = dayBasics(city, local.day);
    const DayBasics yesterday = dayBasics(city, local.day - date::days(1));
    const DayBasics tomorrow = dayBasics(city, local.day + date::days(1));
    const double hour = local.hour;
    double temperature = 0;
    if (hour >= 5 && hour <= 14) {
        const double t = (hour - 5) / 9.0;
        temperature = todayBasics.minTemperature + (todayBasics.maxTemperature - todayBasics.minTemperature) * (1 - std::cos(std::numbers::pi * t)) / 2;
    } else if (hour > 14) {
        const double t = (hour - 14) / 15.0;
        temperature = todayBasics.maxTemperature + (tomorrow.minTemperature - todayBasics.maxTemperature) * t;
    } else {
        const double t = (hour + 10) / 15.0;
        temperature = yesterday.maxTemperature + (todayBasics.minTemperature - yesterday.maxTemperature) * t;
    }
    const Draws hourDraws(city.code, local.day.time_since_epoch().count(), local.hour);
    Observation &observation = weather.now;
    observation.temperature = std::clamp(static_cast<int>(std::lround(temperature + hourDraws.between("tmp", -0.6, 0.6))),
                                         todayBasics.minTemperature, todayBasics.maxTemperature);
    const bool daytime = local.hour >= 6 && local.hour < 18;
    observation.conditionCode = daytime ? today.codeDay : today.codeNight;
    const Climate climate = climateOf(city, local.day);
    observation.humidity = humidityFor(observation.conditionCode, climate.north, hourDraws, "now");
    observation.precipitation = isPrecipitation(observation.conditionCode)
                                    ? std::round(today.precipitation.value_or(0) / 24.0 * hourDraws.between("pcpn", 0.5, 2.0) * 10.0) / 10.0
                                    : 0.0;
    observation.pressure = today.pressure + static_cast<int>(hourDraws.between("pres", -2, 3));
    observation.visibility = visibilityFor(observation.conditionCode, hourDraws, "now");
    observation.wind = today.wind;
    observation.wind.force = std::max(0, today.wind.force + static_cast<int>(std::floor(hourDraws.between("force", -1, 2))));
    observation.wind.degrees = (today.wind.degrees + static_cast<int>(hourDraws.between("deg", -30, 30)) + 360) % 360;
    observation.wind.variable = observation.wind.force <= 1;
    observation.wind.speedKmh = beaufortKmh[std::min(observation.wind.force, 12)];
    // Wind chill in the cold, a muggy surplus in the heat.
    int feelsLike = observation.temperature;
    if (observation.temperature < 10)
        feelsLike -= observation.wind.force / 2;
    else if (observation.temperature > 26 && observation.humidity > 60)
        feelsLike += (observation.temperature - 26) / 2 + 1;
    observation.feelsLike = feelsLike;

    weather.air = airQualityFor(city, climate, observation.conditionCode, Draws(city.code, local.day.time_since_epoch().count(), -1), hourDraws);
    return weather;
}

SourceAnswer SyntheticWeather::lookUp(const CityRecord &city, Date now) const
{
    SourceAnswer answer;
    answer.weather = weather(city, now);
    if (!answer.weather)
        answer.outcome = SourceOutcome::unknownCity;
    return answer;
}

} // namespace velmora::service
