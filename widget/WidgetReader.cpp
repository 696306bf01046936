/*
 * Turns a parsed weather-service answer into the widget's Answer: read takes only the first city,
 * rejects it if any field exceeds WeatherReader's bounds, then branches on its status and, for
 * "ok", fills the current reading and today's range through the two parse helpers.
 */
#include "WidgetReader.h"

#include "core/WeatherReader.h"

namespace velmora::WidgetReader {

namespace {

// Returns an empty string when the object or key is absent, so callers can chain lookups such as
// now["cond"] unchecked.
std::string stringAt(const std::optional<JsonValue> &object, std::string_view key)
{
    if (!object)
        return {};
    return std::string(object->string(key).value_or(std::string_view{}));
}

} // namespace

Now parseWeatherNow(const JsonValue &now)
{
    return {stringAt(now, "tmp"), stringAt(now["cond"], "code")};
}

std::string parseWeatherToday(const JsonValue &day)
{
    const auto tmp = day["tmp"];
    // A missing "tmp" yields "/", the same text as a missing forecast day.
    return stringAt(tmp, "min") + "/" + stringAt(tmp, "max");
}

Answer read(const JsonValue &answer)
{
    Answer result;
    const auto cities = answer["HeWeather data service 3.0"];
    const auto city = cities ? (*cities)[std::size_t{0}] : std::nullopt;
    // A field longer than any the service sends is no answer of the service's: nothing of it is used.
    if (!city || !WeatherReader::withinBounds(*city))
        return result;
    const auto status = city->string("status");
    if (status == "no more requests") {
        result.status = Answer::Status::noMoreRequests;
    } else if (status == "ok") {
        result.status = Answer::Status::ok;
        if (const auto now = (*city)["now"])
            result.now = parseWeatherNow(*now);
        const auto days = (*city)["daily_forecast"];
        if (const auto today = days ? (*days)[std::size_t{0}] : std::nullopt)
            result.tempTodayString = parseWeatherToday(*today);
        else
            result.tempTodayString = "/";
    } else if (status) {
        result.statusText = std::string(*status);
    }
    return result;
}

} // namespace velmora::WidgetReader
