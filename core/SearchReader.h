#pragma once
#include "WeatherReader.h"

#include "platform/Json.h"
#include "platform/LocationService.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads the weather service's answer to a search by city name: the same format as a city page's
// answer, one element for each place of that name. Pure, like the weather reader: the screen that
// asked decides what to make of each place.
namespace velmora::SearchReader {

// The name a search sends for what was typed or located: spaces around it trimmed (ASCII ones and
// the ideographic space of Chinese input methods), then one trailing "市" dropped, since the service
// knows 北京, not 北京市. A lone "市" becomes the empty name.
std::string searchName(std::string_view text);

// One element of the answer.
struct Place {
    std::optional<std::string> status;         // "ok", "unknown city", …; none when absent or not text
    std::optional<std::string> name;           // "basic"."city"
    std::optional<std::string> id;             // "basic"."id"
    std::optional<Coordinate> coordinate;      // "basic"."lat"/"lon": decimal text or numbers, in range
    std::optional<WeatherReader::WeatherNow> now;     // "now", when whole
    std::optional<WeatherReader::WeatherToday> today; // "daily_forecast"[0], when whole

    // A name and an identifier, neither empty: without either a city could never be shown or
    // refreshed.
    bool named() const { return name && !name->empty() && id && !id->empty(); }
};

// Every element in the answer's order (one that is no object reads as a place with nothing known).
// Nothing when the answer is not the service's: no array under the answer key, or a field anywhere
// over its bound (WeatherReader::withinBounds), so nothing of such an answer reaches a list.
std::optional<std::vector<Place>> read(const JsonValue &answer);

} // namespace velmora::SearchReader
