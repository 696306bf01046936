#pragma once
#include "platform/Date.h"
#include "service/CityTable.h"

#include <array>
#include <optional>
#include <string>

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
    int minTemperature = 0;
    int maxTemperature = 0;
    int humidity = 0;
    double precipitation = 0; // mm over the day
    int rainChance = 0;       // percent
    int pressure = 1013;
    int visibility = 10;
    Wind wind;
    std::string sunrise; // "HH:mm" local
    std::string sunset;
};

struct AirQuality {
    int aqi = 0; // China's AQI, 0 … 500
    int pm25 = 0;
    int pm10 = 0;
    int no2 = 0;
    int so2 = 0;
    int o3 = 0;
    double co = 0;
};

struct CityWeather {
    std::string updateLocal; // "yyyy-MM-dd HH:mm" in the city's zone
    std::string updateUtc;
    Observation now;
    std::array<DayForecast, 7> days; // days[0] is today in the city's zone
    std::optional<AirQuality> air;   // absent where the city has no air-quality station
};

// Where the service's weather comes from. The same city and instant may be asked for from several
// request threads at once, so an implementation must be safe to call concurrently.
class WeatherSource {
public:
    virtual ~WeatherSource() = default;
    // Nothing when the source has no weather for the city (the service then answers "unknown city").
    virtual std::optional<CityWeather> weather(const CityRecord &city, Date now) const = 0;
};

} // namespace velmora::service
