#pragma once
#include "service/WeatherSource.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::service {

// China's air-quality index (HJ 633): an individual index per pollutant by linear interpolation
// between breakpoints, the AQI the largest of them, rounded up to a whole number.
enum class AqiStandard {
    hj633_2012,
    hj633_2026, // PM2.5 and PM10 reach index 100 at 60 and 120 µg/m³ instead of 75 and 150
};
std::string_view aqiStandardName(AqiStandard standard); // "2012", "2026"
std::optional<AqiStandard> aqiStandardNamed(std::string_view name);

// What the index is computed from; every value µg/m³ except carbon monoxide (mg/m³). A pollutant
// without a value is left out.
struct AqiInputs {
    std::optional<double> pm25Mean24h;
    std::optional<double> pm10Mean24h;
    std::optional<double> so2Hour;
    std::optional<double> so2Mean24h; // used instead of the hourly value above 800 µg/m³
    std::optional<double> no2Hour;
    std::optional<double> coHourMg;
    std::optional<double> o3Hour;
    std::optional<double> o3Mean8h;
};

struct AqiResult {
    int aqi = 0;
    // Pollutants whose individual index is the AQI, when it is above 50 ("PM2.5", "PM10", "SO2",
    // "NO2", "CO", "O3"); empty for 优.
    std::vector<std::string> primaryPollutants;
};

// Nothing when no pollutant has a value. Indices above 500 are capped at 500.
std::optional<AqiResult> chinaAqi(const AqiInputs &inputs, AqiStandard standard);

// Hourly concentrations, oldest first, the last entry the current hour (Open-Meteo's
// past_hours=24&forecast_hours=1). Carbon monoxide in µg/m³, as Open-Meteo gives it.
struct HourlyPollution {
    std::vector<std::optional<double>> pm25, pm10, so2, no2, co, o3;
};

// The inputs of the index from hourly series: 24-hour means (from at least 20 hours, as China's
// validity rule asks), the 8-hour ozone mean (from at least 6 hours) and the current hour's values.
AqiInputs aqiInputsFrom(const HourlyPollution &hours);

// The protocol's air-quality numbers: the concentrations the index was computed from and the index.
// Nothing when no index can be computed.
std::optional<AirQuality> airQualityFrom(const HourlyPollution &hours, AqiStandard standard);

} // namespace velmora::service
