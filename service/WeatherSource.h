#pragma once
#include "platform/Date.h"
#include "service/CityTable.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace velmora::service {

// Weather of one city in numbers and codes; the answer writer turns it into the service's words.
// A source fills every field; texts in the service's format are the writer's business.

struct Wind {
    int degrees = 0;  // direction the wind comes from, 0 = north, clockwise
    int force = 0;    // Beaufort force 0 … 12
    int speedKmh = 0;
    bool variable = false; // no steady direction (light and shifting)
};

struct Observation {
    int conditionCode = 100;
    int temperature = 0; // degrees Celsius
    int feelsLike = 0;
    int humidity = 0;    // percent
    double precipitation = 0; // mm in the last hour
    int pressure = 1013; // hPa
    int visibility = 10; // km
    Wind wind;
};

struct DayForecast {
    std::string date; // "yyyy-MM-dd", local to the city
    int codeDay = 100;
    int codeNight = 100;
    std::optional<int> minTemperature; // empty where the forecast has no value (the last day may not)
    std::optional<int> maxTemperature;
    int humidity = 0;
    std::optional<double> precipitation = 0.0; // mm over the day; empty where the forecast has none
    int rainChance = 0;       // percent
    int pressure = 1013;
    int visibility = 10;
    Wind wind;
    std::string sunrise; // "HH:mm" local
    std::string sunset;
};

// Concentrations in µg/m³ (carbon monoxide mg/m³); a pollutant without a measurement is empty.
struct AirQuality {
    int aqi = 0; // China's AQI, 0 … 500
    std::optional<int> pm25;
    std::optional<int> pm10;
    std::optional<int> no2;
    std::optional<int> so2;
    std::optional<int> o3;
    std::optional<double> co;
    std::vector<std::string> primaryPollutants; // for the log; the protocol has no field for it
};

// How the force of the wind is put into words: the service's own words (平静, 微风, "3-4", 强风/劲风 …)
// or the live gateway's Beaufort levels (微风 up to force 2, otherwise the level: "5").
enum class WindWording { serviceWords, beaufortLevels };

struct CityWeather {
    std::string updateLocal; // "yyyy-MM-dd HH:mm" in the city's zone
    std::string updateUtc;
    Observation now;
    std::array<DayForecast, 7> days; // days[0] is today in the city's zone
    std::optional<AirQuality> air;   // absent where the city has no air-quality station
    // Where the numbers come from, written into the answer's "basic" block ("synthetic" for made-up
    // demo weather) so nobody takes the demo for a forecast.
    std::string origin = "synthetic";
    // False when the source knows only conditions, temperatures, wind and the day's precipitation:
    // humidity, pressure, visibility, feels-like, chance of rain, sunrise and sunset and the days'
    // winds are then left out of the answer instead of being invented.
    bool detailed = true;
    WindWording windWording = WindWording::serviceWords;
};

// What a source answers for one city.
enum class SourceOutcome {
    ok,              // weather holds the city's weather
    unknownCity,     // the source has nothing for this city
    upstreamLimited, // the source's own upstream refused: its request allowance is used up
    upstreamFailed,  // the upstream could not be reached or answered something unusable
};

struct SourceAnswer {
    SourceOutcome outcome = SourceOutcome::ok;
    std::optional<CityWeather> weather;
    std::string problem; // for the log when the outcome is a failure
};

// Where the service's weather comes from. The same city and instant may be asked for from several
// request threads at once, so an implementation must be safe to call concurrently.
class WeatherSource {
public:
    virtual ~WeatherSource() = default;
    virtual SourceAnswer lookUp(const CityRecord &city, Date now) const = 0;
    // True for real weather, which must never be altered (no forced conditions).
    virtual bool live() const { return false; }
};

} // namespace velmora::service
