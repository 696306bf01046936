#include "service/OpenMeteoReader.h"

#include "service/LocalTime.h"
#include "service/OpenMeteoTerms.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <map>

namespace velmora::service {

using nlohmann::json;

namespace {

json parsed(std::string_view body)
{
    return json::parse(body.begin(), body.end(), nullptr, false); // discarded (not an exception) when malformed
}

std::optional<double> numberAt(const json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return std::nullopt;
    const double value = found->get<double>();
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Every entry a number or nothing (null or anything else).
std::vector<std::optional<double>> numbersOf(const json &object, const char *key)
{
    std::vector<std::optional<double>> values;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array())
        return values;
    for (const json &entry : *found)
        values.push_back(entry.is_number() ? std::optional<double>(entry.get<double>()) : std::nullopt);
    return values;
}

std::optional<int> wholeOf(const std::optional<double> &value)
{
    if (!value || std::fabs(*value) > 1e6)
        return std::nullopt;
    return static_cast<int>(std::lround(*value));
}

std::optional<double> entry(const std::vector<std::optional<double>> &values, std::size_t i)
{
    return i < values.size() ? values[i] : std::nullopt;
}

std::vector<std::string> stringsOf(const json &object, const char *key)
{
    std::vector<std::string> values;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array())
        return values;
    for (const json &item : *found)
        values.push_back(item.is_string() ? item.get<std::string>() : std::string());
    return values;
}

bool digits(std::string_view text, std::size_t from, std::size_t count, int &out)
{
    if (from + count > text.size())
        return false;
    const auto [end, error] = std::from_chars(text.data() + from, text.data() + from + count, out);
    return error == std::errc() && end == text.data() + from + count;
}

// "2026-05-21T14:00" (Open-Meteo's local time, ISO 8601 without seconds).
struct LocalStamp {
    date::local_days day;
    int hour = 0;
    int minute = 0;
};

std::optional<LocalStamp> stampOf(std::string_view text)
{
    int year = 0, month = 0, dayOfMonth = 0, hour = 0, minute = 0;
    if (text.size() < 16 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':'
        || !digits(text, 0, 4, year) || !digits(text, 5, 2, month) || !digits(text, 8, 2, dayOfMonth)
        || !digits(text, 11, 2, hour) || !digits(text, 14, 2, minute) || hour > 23 || minute > 59)
        return std::nullopt;
    const date::year_month_day ymd{date::year(year), date::month(static_cast<unsigned>(month)),
                                   date::day(static_cast<unsigned>(dayOfMonth))};
    if (!ymd.ok())
        return std::nullopt;
    return LocalStamp{date::local_days(ymd), hour, minute};
}

bool isDate(std::string_view text)
{
    if (text.size() != 10)
        return false;
    const auto stamp = stampOf(std::string(text) + "T00:00");
    return stamp.has_value();
}

constexpr std::size_t forecastDays = 7;

} // namespace

ForecastReading readForecast(std::string_view body)
{
    const auto fail = [](std::string problem) { return ForecastReading{std::nullopt, std::move(problem)}; };
    const json answer = parsed(body);
    if (!answer.is_object())
        return fail("the forecast is not a JSON object");
    const auto section = [&answer](const char *key) -> const json * {
        const auto found = answer.find(key);
        return found != answer.end() && found->is_object() ? &*found : nullptr;
    };
    const json *current = section("current");
    const json *hourly = section("hourly");
    const json *daily = section("daily");
    if (!current || !daily)
        return fail("the forecast has no \"current\" or \"daily\" block");

    CityWeather weather;
    weather.origin = "open-meteo";
    weather.detailed = false;
    weather.windWording = WindWording::beaufortLevels;

    // The current observation: without it the page would show nothing true, so it is required.
    const auto currentTime = current->find("time");
    const std::optional<LocalStamp> observed
        = currentTime != current->end() && currentTime->is_string() ? stampOf(currentTime->get<std::string>()) : std::nullopt;
    const std::optional<double> offsetSeconds = numberAt(answer, "utc_offset_seconds");
    const std::optional<int> temperature = wholeOf(numberAt(*current, "temperature_2m"));
    const std::optional<double> windSpeed = numberAt(*current, "wind_speed_10m");
    const std::optional<double> windBearing = numberAt(*current, "wind_direction_10m");
    if (!observed || !offsetSeconds || std::fabs(*offsetSeconds) > 86400)
        return fail("the forecast has no usable current time or zone offset");
    if (!temperature || !windSpeed || !windBearing)
        return fail("the forecast has no current temperature or wind");
    weather.updateLocal = dateTimeText(observed->day, observed->hour, observed->minute);
    {
        const auto utc = date::local_seconds(observed->day) + std::chrono::hours(observed->hour)
                       + std::chrono::minutes(observed->minute) - std::chrono::seconds(std::lround(*offsetSeconds));
        const auto utcDay = date::floor<date::days>(utc);
        const auto time = date::hh_mm_ss<std::chrono::seconds>(utc - utcDay);
        weather.updateUtc = dateTimeText(utcDay, static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
    }
    weather.now.temperature = *temperature;
    weather.now.conditionCode = conditionForWmo(wholeOf(numberAt(*current, "weather_code")));
    weather.now.wind = windFrom(*windSpeed, *windBearing);

    // The days, in the city's zone as asked.
    const std::vector<std::string> dates = stringsOf(*daily, "time");
    if (dates.size() < forecastDays)
        return fail("the forecast has " + std::to_string(dates.size()) + " days, not seven");
    std::map<std::string, std::size_t, std::less<>> dayIndex;
    for (std::size_t i = 0; i < forecastDays; ++i) {
        if (!isDate(dates[i]))
            return fail("the forecast's day \"" + dates[i] + "\" is not a date");
        dayIndex.emplace(dates[i], i);
    }
    const auto dailyCodes = numbersOf(*daily, "weather_code");
    const auto highs = numbersOf(*daily, "temperature_2m_max");
    const auto lows = numbersOf(*daily, "temperature_2m_min");
    const auto rain = numbersOf(*daily, "precipitation_sum");

    // Hourly codes sorted into each day's daytime (08:00 to 20:00) and the night after it (20:00 to
    // 08:00 of the next morning).
    std::array<std::vector<std::optional<int>>, forecastDays> dayHours;
    std::array<std::vector<std::optional<int>>, forecastDays> nightHours;
    if (hourly) {
        const std::vector<std::string> times = stringsOf(*hourly, "time");
        const auto codes = numbersOf(*hourly, "weather_code");
        for (std::size_t i = 0; i < times.size(); ++i) {
            const std::optional<LocalStamp> stamp = stampOf(times[i]);
            if (!stamp)
                continue;
            const auto found = dayIndex.find(std::string_view(times[i]).substr(0, 10));
            if (found == dayIndex.end())
                continue;
            const std::size_t day = found->second;
            const std::optional<int> code = wholeOf(entry(codes, i));
            if (stamp->hour >= 8 && stamp->hour < 20)
                dayHours[day].push_back(code);
            else if (stamp->hour >= 20)
                nightHours[day].push_back(code);
            else if (day > 0)
                nightHours[day - 1].push_back(code);
        }
    }

    for (std::size_t i = 0; i < forecastDays; ++i) {
        DayForecast &day = weather.days[i];
        day.date = dates[i];
        day.minTemperature = wholeOf(entry(lows, i));
        day.maxTemperature = wholeOf(entry(highs, i));
        day.precipitation = entry(rain, i);
        if (day.precipitation && *day.precipitation < 0)
            day.precipitation.reset();
        // Without hourly codes for a stretch, the day's own code (its worst) stands in.
        const std::optional<int> dailyCode = wholeOf(entry(dailyCodes, i));
        const std::optional<int> worstDay = worstWmo(dayHours[i]);
        const std::optional<int> worstNight = worstWmo(nightHours[i]);
        day.codeDay = dayCondition(worstDay ? worstDay : dailyCode, day.precipitation);
        day.codeNight = dayCondition(worstNight ? worstNight : dailyCode, day.precipitation);
    }
    return {std::move(weather), {}};
}

AirQualityReading readAirQuality(std::string_view body)
{
    const json answer = parsed(body);
    if (!answer.is_object())
        return {std::nullopt, "the air-quality answer is not a JSON object"};
    const auto hourly = answer.find("hourly");
    if (hourly == answer.end() || !hourly->is_object())
        return {std::nullopt, "the air-quality answer has no \"hourly\" block"};
    HourlyPollution hours;
    hours.pm25 = numbersOf(*hourly, "pm2_5");
    hours.pm10 = numbersOf(*hourly, "pm10");
    hours.so2 = numbersOf(*hourly, "sulphur_dioxide");
    hours.no2 = numbersOf(*hourly, "nitrogen_dioxide");
    hours.co = numbersOf(*hourly, "carbon_monoxide");
    hours.o3 = numbersOf(*hourly, "ozone");
    return {std::move(hours), {}};
}

std::string errorReason(std::string_view body)
{
    const json answer = parsed(body);
    if (!answer.is_object())
        return {};
    const auto reason = answer.find("reason");
    return reason != answer.end() && reason->is_string() ? reason->get<std::string>() : std::string();
}

} // namespace velmora::service
