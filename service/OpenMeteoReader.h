#pragma once
#include "service/ChinaAqi.h"
#include "service/WeatherSource.h"

#include <optional>
#include <string>
#include <string_view>

namespace velmora::service {

// Readers of Open-Meteo's answers. Pure: text in, weather or the reason it is unusable out.

struct ForecastReading {
    std::optional<CityWeather> weather; // seven days from the first day of the answer
    std::string problem;                // why there is no weather
};

// The answer of /v1/forecast asked with current=temperature_2m,weather_code,wind_speed_10m,
// wind_direction_10m,is_day, hourly=weather_code,is_day, daily=weather_code,temperature_2m_max,
// temperature_2m_min,precipitation_sum, forecast_days=7, wind_speed_unit=ms and the city's zone.
// The current temperature, wind and times must be there; a day's value may be null (the last day
// often is) and then stays unknown. Air quality is not part of it.
ForecastReading readForecast(std::string_view body);

struct AirQualityReading {
    std::optional<HourlyPollution> hours;
    std::string problem;
};

// The answer of /v1/air-quality asked with hourly=pm2_5,pm10,sulphur_dioxide,nitrogen_dioxide,
// carbon_monoxide,ozone.
AirQualityReading readAirQuality(std::string_view body);

// The "reason" of an error answer ({"error":true,"reason":"…"}); empty when the body is not one.
std::string errorReason(std::string_view body);

} // namespace velmora::service
