#include "service/AnswerWriter.h"

#include <charconv>
#include <cstdio>

namespace velmora::service {

using nlohmann::ordered_json;

namespace {

std::string number(int value) { return std::to_string(value); }

std::string decimal(double value, int places)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", places, value);
    return text;
}

std::string conditionWord(int code, const WeatherTerms &terms, bool english)
{
    const ConditionTerm *term = terms.condition(code);
    if (!term)
        term = terms.condition(999);
    if (!term)
        return english ? "Unknown" : "未知";
    return english ? term->english : term->chinese;
}

ordered_json windObject(const Wind &wind, const WeatherTerms &terms, bool english, WindWording wording)
{
    ordered_json object;
    object["deg"] = number(wind.degrees);
    object["dir"] = windDirectionWord(wind, english);
    object["sc"] = windForceWord(wind, terms, english, wording);
    object["spd"] = number(wind.speedKmh);
    return object;
}

bool readsAsNumber(const std::string &text)
{
    if (text.empty())
        return false;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

std::string windDirectionWord(const Wind &wind, bool english)
{
    static constexpr std::string_view compass16[] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                                     "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
    static constexpr std::string_view chinese8[] = {"北风", "东北风", "东风", "东南风", "南风", "西南风", "西风", "西北风"};
    const int degrees = ((wind.degrees % 360) + 360) % 360;
    if (english)
        return std::string(compass16[static_cast<std::size_t>(((degrees * 2 + 22) / 45) % 16)]);
    if (wind.variable)
        return "无持续风向";
    return std::string(chinese8[static_cast<std::size_t>(((degrees + 22) / 45) % 8)]);
}

std::string windForceWord(const Wind &wind, const WeatherTerms &terms, bool english, WindWording wording)
{
    const int force = wind.force;
    if (wording == WindWording::beaufortLevels && !english)
        return force <= 2 ? "微风" : number(force);
    if (english || (force >= 3 && force <= 5))
        return force == 0 ? "0" : force <= 2 ? "1-2" : number(force) + "-" + number(force + 1);
    // The service's words, by their rows in the wind table (codes 201 平静 … 208 烈风).
    const int code = force == 0 ? 201 : force <= 2 ? 202 : force == 6 ? 205 : force == 7 ? 206 : force == 8 ? 207 : 208;
    const std::string word = terms.windWord(code);
    return word.empty() ? number(force) : word;
}

ordered_json cityElement(const CityRecord &city, const CityWeather &weather, const WeatherTerms &terms, AnswerStyle style)
{
    const bool english = style.english;
    ordered_json element;
    if (weather.air) {
        const AirQuality &air = *weather.air;
        ordered_json aqi;
        // A pollutant without a measurement is left out rather than written as 0.
        const auto put = [&aqi](const char *key, const std::optional<int> &value) {
            if (value)
                aqi[key] = number(*value);
        };
        aqi["aqi"] = number(air.aqi);
        if (air.co)
            aqi["co"] = decimal(*air.co, 1);
        put("no2", air.no2);
        put("o3", air.o3);
        put("pm10", air.pm10);
        put("pm25", air.pm25);
        // Clients translate the Chinese grades, so the grade stays Chinese in English answers too.
        aqi["qlty"] = terms.gradeFor(air.aqi).chinese;
        put("so2", air.so2);
        element["aqi"]["city"] = std::move(aqi);
    }

    ordered_json basic;
    basic["city"] = city.name;
    basic["cnty"] = english ? "China" : "中国";
    basic["id"] = city.id();
    basic["lat"] = decimal(city.latitude, 6);
    basic["lon"] = decimal(city.longitude, 6);
    basic["source"] = weather.origin;
    basic["update"]["loc"] = weather.updateLocal;
    basic["update"]["utc"] = weather.updateUtc;
    element["basic"] = std::move(basic);

    ordered_json days = ordered_json::array();
    const bool detailed = weather.detailed;
    for (const DayForecast &day : weather.days) {
        ordered_json entry;
        if (detailed) {
            entry["astro"]["sr"] = day.sunrise;
            entry["astro"]["ss"] = day.sunset;
        }
        entry["cond"]["code_d"] = number(day.codeDay);
        entry["cond"]["code_n"] = number(day.codeNight);
        entry["cond"]["txt_d"] = conditionWord(day.codeDay, terms, english);
        entry["cond"]["txt_n"] = conditionWord(day.codeNight, terms, english);
        entry["date"] = day.date;
        if (detailed)
            entry["hum"] = number(day.humidity);
        if (day.precipitation)
            entry["pcpn"] = decimal(*day.precipitation, 1);
        if (detailed) {
            entry["pop"] = number(day.rainChance);
            entry["pres"] = number(day.pressure);
        }
        // Clients need both temperatures as strings; an unknown one is an empty text, never a made-up 0.
        entry["tmp"]["max"] = day.maxTemperature ? number(*day.maxTemperature) : std::string();
        entry["tmp"]["min"] = day.minTemperature ? number(*day.minTemperature) : std::string();
        if (detailed) {
            entry["vis"] = number(day.visibility);
            entry["wind"] = windObject(day.wind, terms, english, weather.windWording);
        }
        days.push_back(std::move(entry));
    }
    element["daily_forecast"] = std::move(days);

    const Observation &now = weather.now;
    ordered_json current;
    current["cond"]["code"] = number(now.conditionCode);
    current["cond"]["txt"] = conditionWord(now.conditionCode, terms, english);
    if (detailed) {
        current["fl"] = number(now.feelsLike);
        current["hum"] = number(now.humidity);
        current["pcpn"] = decimal(now.precipitation, 1);
        current["pres"] = number(now.pressure);
    }
    current["tmp"] = number(now.temperature);
    if (detailed)
        current["vis"] = number(now.visibility);
    current["wind"] = windObject(now.wind, terms, english, weather.windWording);
    element["now"] = std::move(current);
    element["status"] = status::ok;
    return element;
}

ordered_json statusElement(std::string_view statusText)
{
    ordered_json element;
    element["status"] = statusText;
    return element;
}

std::string answerText(const std::vector<ordered_json> &elements)
{
    ordered_json answer;
    answer[std::string(answerKey)] = elements;
    // Every text comes from our own tables, but never let one bad byte throw on the request thread.
    return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void numbersAsNumbers(ordered_json &value)
{
    if (value.is_object() || value.is_array()) {
        for (auto &child : value)
            numbersAsNumbers(child);
    } else if (value.is_string()) {
        const std::string &text = value.get_ref<const std::string &>();
        if (readsAsNumber(text)) {
            if (text.find('.') == std::string::npos)
                value = std::stoll(text);
            else
                value = std::stod(text);
        }
    }
}

} // namespace velmora::service
