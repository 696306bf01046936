#pragma once
#include "service/CityTable.h"
#include "service/WeatherSource.h"
#include "service/WeatherTerms.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace velmora::service {

// The top-level key of every answer.
inline constexpr std::string_view answerKey = "HeWeather data service 3.0";

namespace status {
inline constexpr std::string_view ok = "ok";
inline constexpr std::string_view unknownCity = "unknown city";
inline constexpr std::string_view invalidKey = "invalid key";
inline constexpr std::string_view noMoreRequests = "no more requests";
inline constexpr std::string_view paramInvalid = "param invalid";
} // namespace status

struct AnswerStyle {
    bool english = false; // condition texts and wind directions in English
};

// One element of the answer array for a city with weather: "aqi" (when the city has air quality),
// "basic" (with "source", where the weather comes from), "daily_forecast" (seven days), "now",
// "status" "ok" — keys in the service's own (alphabetical) order, every leaf a string.
nlohmann::ordered_json cityElement(const CityRecord &city, const CityWeather &weather, const WeatherTerms &terms,
                                   AnswerStyle style);
// An element that carries nothing but its status ("unknown city", "invalid key", "no more requests").
nlohmann::ordered_json statusElement(std::string_view status);

// {"HeWeather data service 3.0": [elements…]}, UTF-8 without escapes for non-ASCII.
std::string answerText(const std::vector<nlohmann::ordered_json> &elements);

// For the "wrong types" fault: every string leaf that reads as a number becomes a JSON number.
void numbersAsNumbers(nlohmann::ordered_json &value);

// Wind words as the service writes them: Chinese eight-point names ("东南风", "无持续风向" when there
// is no steady direction) or sixteen-point English codes ("SSE"); force as the service's words
// (平静, 微风, 强风/劲风 …) or a range such as "3-4", or with Beaufort levels 微风 up to force 2 and
// the level ("5") above it.
std::string windDirectionWord(const Wind &wind, bool english);
std::string windForceWord(const Wind &wind, const WeatherTerms &terms, bool english,
                          WindWording wording = WindWording::serviceWords);

} // namespace velmora::service
