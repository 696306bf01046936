#include "WeatherReader.h"

#include "WeatherDisplayManager.h"

#include "platform/Utf8.h"

#include <array>
#include <chrono>

namespace velmora::WeatherReader {

namespace {

// The string at a path of object keys; nothing when a step is missing or of another type.
template <typename... Keys>
std::optional<std::string> stringAt(const JsonValue &value, std::string_view first, Keys... rest)
{
    if constexpr (sizeof...(rest) == 0) {
        if (auto text = value.string(first))
            return std::string(*text);
        return std::nullopt;
    } else {
        auto next = value[first];
        if (!next)
            return std::nullopt;
        return stringAt(*next, rest...);
    }
}

// Sets `out` and answers true when the string is there; answers false otherwise.
template <typename... Keys>
bool take(std::string &out, const JsonValue &value, Keys... keys)
{
    auto text = stringAt(value, keys...);
    if (!text)
        return false;
    out = std::move(*text);
    return true;
}

// An optional leaf: absent is fine (empty text), present must be a string.
bool takeOptional(std::string &out, const JsonValue &object, std::string_view key)
{
    auto member = object[key];
    if (!member) {
        out.clear();
        return true;
    }
    auto text = member->string();
    if (!text)
        return false;
    out = std::string(*text);
    return true;
}

std::optional<ElementUpdate> readElement(const JsonValue &element, const ForecastCalendar &calendar)
{
    ElementUpdate update;
    // Visited in the element's own order; a repeated key is applied again, the later one winning.
    for (const auto &[key, value] : element.members()) {
        if (key == "aqi") {
            auto airQuality = parseAirQuality(value);
            if (!airQuality)
                return std::nullopt;
            update.aqiText = WeatherDisplayManager::airQualityText(airQuality->first, airQuality->second);
        } else if (key == "now") {
            update.now = parseWeatherNow(value);
            if (!update.now)
                return std::nullopt;
        } else if (key == "daily_forecast") {
            update.forecast = parseForecast(value, calendar);
            if (!update.forecast)
                return std::nullopt;
        }
    }
    return update;
}

// Every member named `key` of `object`, repeated ones included, passes `check`.
template <typename Check>
bool every(const JsonValue &object, std::string_view key, Check check)
{
    for (const auto &[name, value] : object.members())
        if (name == key && !check(value))
            return false;
    return true;
}

auto textAtMost(std::size_t limit)
{
    return [limit](const JsonValue &value) {
        const auto text = value.string();
        return !text || utf8::characterCountAtMost(*text, limit);
    };
}

bool dayWithinBounds(const JsonValue &day)
{
    return every(day, "date", textAtMost(maxNumberLength))
        && every(day, "cond",
                 [](const JsonValue &cond) {
                     return every(cond, "txt_d", textAtMost(maxTermLength)) && every(cond, "txt_n", textAtMost(maxTermLength));
                 })
        && every(day, "tmp", [](const JsonValue &tmp) {
               return every(tmp, "min", textAtMost(maxNumberLength)) && every(tmp, "max", textAtMost(maxNumberLength));
           });
}

} // namespace

bool withinBounds(const JsonValue &element)
{
    return every(element, "basic",
                 [](const JsonValue &basic) {
                     return every(basic, "city", textAtMost(maxNameLength)) && every(basic, "id", textAtMost(maxIdentifierLength));
                 })
        && every(element, "aqi",
                 [](const JsonValue &aqi) {
                     return every(aqi, "city", [](const JsonValue &city) {
                         return every(city, "aqi", textAtMost(maxNumberLength)) && every(city, "qlty", textAtMost(maxTermLength));
                     });
                 })
        && every(element, "now",
                 [](const JsonValue &now) {
                     return every(now, "tmp", textAtMost(maxNumberLength))
                         && every(now, "cond",
                                  [](const JsonValue &cond) {
                                      return every(cond, "txt", textAtMost(maxTermLength))
                                          && every(cond, "code", textAtMost(maxNumberLength));
                                  })
                         && every(now, "wind", [](const JsonValue &wind) {
                                return every(wind, "dir", textAtMost(maxTermLength)) && every(wind, "sc", textAtMost(maxTermLength));
                            });
                 })
        && every(element, "daily_forecast", [](const JsonValue &days) {
               for (const JsonValue day : days.elements())
                   if (!dayWithinBounds(day))
                       return false;
               return true;
           });
}

bool isServiceDate(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    int fields[3] = {0, 0, 0};
    constexpr std::size_t starts[3] = {0, 5, 8};
    constexpr std::size_t lengths[3] = {4, 2, 2};
    for (int f = 0; f < 3; ++f)
        for (std::size_t i = 0; i < lengths[f]; ++i) {
            const char c = text[starts[f] + i];
            if (c < '0' || c > '9')
                return false;
            fields[f] = fields[f] * 10 + (c - '0');
        }
    const std::chrono::year_month_day day{std::chrono::year(fields[0]), std::chrono::month(static_cast<unsigned>(fields[1])),
                                          std::chrono::day(static_cast<unsigned>(fields[2]))};
    return day.ok();
}

std::optional<WeatherNow> parseWeatherNow(const JsonValue &now)
{
    WeatherNow result;
    auto cond = now["cond"];
    if (!cond || !cond->isObject())
        return std::nullopt;
    if (!take(result.tempNow, now, "tmp") || !takeOptional(result.weatherNow, *cond, "txt")
        || !take(result.windDirectionToday, now, "wind", "dir") || !take(result.windSCToday, now, "wind", "sc"))
        return std::nullopt;
    return result;
}

std::optional<WeatherToday> parseWeatherToday(const JsonValue &day)
{
    WeatherToday result;
    if (!take(result.weatherToday, day, "cond", "txt_d") || !take(result.weatherTonight, day, "cond", "txt_n")
        || !take(result.minTempToday, day, "tmp", "min") || !take(result.maxTempToday, day, "tmp", "max"))
        return std::nullopt;
    return result;
}

std::optional<ForecastDay> parseForecastDay(const JsonValue &day)
{
    ForecastDay result;
    if (!take(result.date, day, "date") || !isServiceDate(result.date) || !take(result.weather, day, "cond", "txt_d")
        || !take(result.low, day, "tmp", "min") || !take(result.high, day, "tmp", "max"))
        return std::nullopt;
    return result;
}

std::optional<std::pair<std::string, std::string>> parseAirQuality(const JsonValue &aqi)
{
    auto city = aqi["city"];
    if (!city || !city->isObject())
        return std::nullopt;
    std::pair<std::string, std::string> result;
    if (!takeOptional(result.first, *city, "qlty") || !takeOptional(result.second, *city, "aqi"))
        return std::nullopt;
    return result;
}

std::optional<Forecast> parseForecast(const JsonValue &days, const ForecastCalendar &calendar)
{
    // days[0] is today; days[1 … forecastLength] are the forecast. Later days are not read.
    if (!days.isArray() || days.size() < forecastLength + 1)
        return std::nullopt;
    auto first = days[std::size_t{0}];
    auto firstDate = stringAt(*first, "date");
    if (!firstDate || !isServiceDate(*firstDate))
        return std::nullopt;
    Forecast forecast;
    auto today = parseWeatherToday(*first);
    if (!today)
        return std::nullopt;
    forecast.today = std::move(*today);

    std::array<ForecastDay, forecastLength> later;
    for (std::size_t i = 1; i <= forecastLength; ++i) {
        auto day = parseForecastDay(*days[i]);
        if (!day)
            return std::nullopt;
        later[i - 1] = std::move(*day);
    }

    // Only the day of month is compared: when the service's first day is not today in the city's zone,
    // its dates are a day off, so the days after today are computed locally instead.
    const bool serviceDatesAreCurrent = calendar.todayDayOfMonth() == std::string_view(*firstDate).substr(8);
    forecast.dateArray.reserve(2 * forecastLength);
    forecast.weatherArray.reserve(forecastLength);
    forecast.minTempArray.reserve(forecastLength);
    forecast.maxTempArray.reserve(forecastLength);
    for (std::size_t i = 1; i <= forecastLength; ++i) {
        auto &day = later[i - 1];
        std::string date = serviceDatesAreCurrent ? std::move(day.date) : calendar.dateAfterDays(static_cast<int>(i));
        std::string weekday = calendar.weekdayName(date);
        forecast.dateArray.push_back(std::move(date));
        forecast.dateArray.push_back(std::move(weekday));
        forecast.weatherArray.push_back(std::move(day.weather));
        forecast.minTempArray.push_back(std::move(day.low));
        forecast.maxTempArray.push_back(std::move(day.high));
    }
    return forecast;
}

void ElementUpdate::applyTo(Weather &weather) const
{
    if (now) {
        weather.weatherNow = now->weatherNow;
        weather.tempNow = now->tempNow;
        weather.windDirectionToday = now->windDirectionToday;
        weather.windSCToday = now->windSCToday;
    }
    if (forecast) {
        weather.weatherToday = forecast->today.weatherToday;
        weather.weatherTonight = forecast->today.weatherTonight;
        weather.maxTempToday = forecast->today.maxTempToday;
        weather.minTempToday = forecast->today.minTempToday;
        weather.dateArray = forecast->dateArray;
        weather.weatherArray = forecast->weatherArray;
        weather.minTempArray = forecast->minTempArray;
        weather.maxTempArray = forecast->maxTempArray;
    }
}

Answer read(const JsonValue &answer, const ForecastCalendar &calendar)
{
    Answer result;
    auto elements = answer[answerKey];
    if (!elements || !elements->isArray()) {
        result.outcome = Answer::Outcome::malformed;
        return result;
    }
    for (const auto element : elements->elements()) {
        if (!element.isObject())
            continue;
        // Status pass first, so a bad status never leaves this element half-applied.
        for (const auto &[key, value] : element.members()) {
            if (key != "status")
                continue;
            auto status = value.string();
            if (!status) {
                result.outcome = Answer::Outcome::malformed;
                result.updates.clear();
                return result;
            }
            if (*status == "ok")
                continue;
            result.outcome = *status == "no more requests" ? Answer::Outcome::noMoreRequests : Answer::Outcome::badStatus;
            result.status = std::string(*status);
            return result;
        }
        auto update = withinBounds(element) ? readElement(element, calendar) : std::nullopt;
        if (!update) {
            result.outcome = Answer::Outcome::malformed;
            result.updates.clear();
            return result;
        }
        result.updates.push_back(std::move(*update));
    }
    return result;
}

} // namespace velmora::WeatherReader
