#include "SearchReader.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace velmora::SearchReader {

namespace {

constexpr std::string_view cityWord = "市";

std::optional<std::string> textAt(const JsonValue &object, std::string_view key)
{
    if (const auto text = object.string(key))
        return std::string(*text);
    return std::nullopt;
}

// "lat" or "lon" of "basic", as the service writes them (decimal text) or as numbers.
std::optional<double> degrees(const JsonValue &basic, std::string_view key)
{
    const auto value = basic[key];
    if (!value)
        return std::nullopt;
    if (const auto number = value->number())
        return std::isfinite(*number) ? number : std::nullopt;
    const auto text = value->string();
    if (!text)
        return std::nullopt;
    double parsed = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), parsed);
    if (error != std::errc() || end != text->data() + text->size() || !std::isfinite(parsed))
        return std::nullopt;
    return parsed;
}

std::optional<Coordinate> coordinateOf(const JsonValue &basic)
{
    const auto lat = degrees(basic, "lat");
    const auto lon = degrees(basic, "lon");
    if (!lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180)
        return std::nullopt;
    return Coordinate{*lat, *lon};
}

Place readPlace(const JsonValue &element)
{
    Place place;
    if (!element.isObject())
        return place;
    place.status = textAt(element, "status");
    if (const auto basic = element["basic"]; basic && basic->isObject()) {
        place.name = textAt(*basic, "city");
        place.id = textAt(*basic, "id");
        place.coordinate = coordinateOf(*basic);
    }
    if (const auto now = element["now"])
        place.now = WeatherReader::parseWeatherNow(*now);
    if (const auto days = element["daily_forecast"])
        if (const auto first = (*days)[std::size_t{0}])
            place.today = WeatherReader::parseWeatherToday(*first);
    return place;
}

} // namespace

std::string searchName(std::string_view text)
{
    constexpr std::string_view ideographicSpace = "\u3000";
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
            text.remove_prefix(1);
            trimmed = true;
        }
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
            text.remove_suffix(1);
            trimmed = true;
        }
        if (text.starts_with(ideographicSpace)) {
            text.remove_prefix(ideographicSpace.size());
            trimmed = true;
        }
        if (text.ends_with(ideographicSpace)) {
            text.remove_suffix(ideographicSpace.size());
            trimmed = true;
        }
    }
    // UTF-8 never ends one character with the bytes of another, so a byte suffix is a character suffix.
    if (text.ends_with(cityWord))
        text.remove_suffix(cityWord.size());
    return std::string(text);
}

std::optional<std::vector<Place>> read(const JsonValue &answer)
{
    const auto elements = answer[WeatherReader::answerKey];
    if (!elements || !elements->isArray())
        return std::nullopt;
    for (const JsonValue element : elements->elements())
        if (!WeatherReader::withinBounds(element))
            return std::nullopt;
    std::vector<Place> places;
    places.reserve(elements->size());
    for (const JsonValue element : elements->elements())
        places.push_back(readPlace(element));
    return places;
}

} // namespace velmora::SearchReader
