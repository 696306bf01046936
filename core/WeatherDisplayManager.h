#pragma once
#include <string>
#include <string_view>

// The service's terms turned into the short Chinese texts a city page shows. Whole-string matching,
// first row wins, a stated fallback where nothing matches; nothing fails.
namespace velmora::WeatherDisplayManager {

std::string conditionText(std::string_view condition);
std::string temperatureRangeText(std::string_view low, std::string_view high);
std::string windScaleText(std::string_view scale);
std::string windDirectionText(std::string_view direction);
std::string airQualityText(std::string_view grade, std::string_view index);
std::string chineseDateText(std::string_view date);
std::string chineseMonthText(std::string_view unitsDigit);
std::string chineseDayText(std::string_view tensAndUnits);

} // namespace velmora::WeatherDisplayManager
