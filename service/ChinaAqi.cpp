#include "service/ChinaAqi.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velmora::service {

namespace {

// Individual index at each breakpoint. A pollutant's concentration breakpoints line up with these;
// shorter rows end where the standard stops using that averaging period.
constexpr double indexPoints[] = {0, 50, 100, 150, 200, 300, 400, 500};

struct Breakpoints {
    const char *pollutant;
    std::span<const double> concentrations;
};

// HJ 633-2012, table 1 (µg/m³; carbon monoxide mg/m³).
constexpr double so2Hour[] = {0, 150, 500, 650, 800};
constexpr double so2Day[] = {0, 50, 150, 475, 800, 1600, 2100, 2620};
constexpr double no2Hour[] = {0, 100, 200, 700, 1200, 2340, 3090, 3840};
constexpr double coHour[] = {0, 5, 10, 35, 60, 90, 120, 150};
constexpr double o3Hour[] = {0, 160, 200, 300, 400, 800, 1000, 1200};
constexpr double o3EightHours[] = {0, 100, 160, 215, 265, 800};
constexpr double pm10Day2012[] = {0, 50, 150, 250, 350, 420, 500, 600};
constexpr double pm25Day2012[] = {0, 35, 75, 115, 150, 250, 350, 500};
// The 2026 revision moves the particle breakpoints at index 100 to the new daily limits (PM2.5 60,
// PM10 120 µg/m³); the other breakpoints stay those of 2012.
constexpr double pm10Day2026[] = {0, 50, 120, 250, 350, 420, 500, 600};
constexpr double pm25Day2026[] = {0, 35, 60, 115, 150, 250, 350, 500};

constexpr double so2HourLimit = 800;      // above it SO2 is indexed by its 24-hour mean
constexpr double o3EightHourLimit = 800;  // above it O3 is indexed by its hourly value alone

// The individual index, unrounded; 500 at and above the last breakpoint of a full row.
double individualIndex(double concentration, std::span<const double> points)
{
    if (concentration <= 0)
        return 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (concentration <= points[i]) {
            const double low = points[i - 1];
            return indexPoints[i - 1] + (indexPoints[i] - indexPoints[i - 1]) * (concentration - low) / (points[i] - low);
        }
    }
    return indexPoints[points.size() - 1];
}

// HJ 633 rounds every individual index up; the small allowance keeps 100.0000001 from becoming 101.
int roundUp(double index) { return std::min(500, static_cast<int>(std::ceil(index - 1e-9))); }

std::optional<double> meanOf(std::span<const std::optional<double>> values, std::size_t needed)
{
    double sum = 0;
    std::size_t count = 0;
    for (const auto &value : values)
        if (value && *value >= 0) {
            sum += *value;
            ++count;
        }
    if (count < needed || count == 0)
        return std::nullopt;
    return sum / static_cast<double>(count);
}

std::span<const std::optional<double>> lastHours(const std::vector<std::optional<double>> &series, std::size_t hours)
{
    const std::size_t from = series.size() > hours ? series.size() - hours : 0;
    return std::span<const std::optional<double>>(series).subspan(from);
}

// The current hour's value: the last entry, or the one before it when the model has not filled the
// current hour yet.
std::optional<double> currentHour(const std::vector<std::optional<double>> &series)
{
    for (auto it = series.rbegin(); it != series.rend() && std::distance(series.rbegin(), it) < 2; ++it)
        if (*it && **it >= 0)
            return *it;
    return std::nullopt;
}

std::optional<int> rounded(const std::optional<double> &value)
{
    return value ? std::optional<int>(static_cast<int>(std::lround(*value))) : std::nullopt;
}

} // namespace

std::string_view aqiStandardName(AqiStandard standard)
{
    return standard == AqiStandard::hj633_2012 ? "2012" : "2026";
}

std::optional<AqiStandard> aqiStandardNamed(std::string_view name)
{
    if (name == "2012")
        return AqiStandard::hj633_2012;
    if (name == "2026")
        return AqiStandard::hj633_2026;
    return std::nullopt;
}

std::optional<AqiResult> chinaAqi(const AqiInputs &inputs, AqiStandard standard)
{
    const bool revised = standard == AqiStandard::hj633_2026;
    struct Index {
        const char *pollutant;
        int value;
    };
    std::vector<Index> indices;
    const auto add = [&](const char *pollutant, const std::optional<double> &concentration, std::span<const double> points) {
        if (concentration)
            indices.push_back({pollutant, roundUp(individualIndex(*concentration, points))});
    };

    add("PM2.5", inputs.pm25Mean24h, revised ? std::span<const double>(pm25Day2026) : std::span<const double>(pm25Day2012));
    add("PM10", inputs.pm10Mean24h, revised ? std::span<const double>(pm10Day2026) : std::span<const double>(pm10Day2012));
    if (inputs.so2Hour && *inputs.so2Hour > so2HourLimit)
        // The hourly table stops at 800 µg/m³; beyond it the daily table takes over, with the hourly
        // value standing in when there is no daily mean.
        add("SO2", inputs.so2Mean24h ? inputs.so2Mean24h : inputs.so2Hour, so2Day);
    else
        add("SO2", inputs.so2Hour, so2Hour);
    add("NO2", inputs.no2Hour, no2Hour);
    add("CO", inputs.coHourMg, coHour);
    add("O3", inputs.o3Hour, o3Hour);
    if (inputs.o3Mean8h && *inputs.o3Mean8h <= o3EightHourLimit)
        add("O3", inputs.o3Mean8h, o3EightHours);

    if (indices.empty())
        return std::nullopt;
    AqiResult result;
    for (const Index &index : indices)
        result.aqi = std::max(result.aqi, index.value);
    if (result.aqi > 50) {
        for (const Index &index : indices)
            if (index.value == result.aqi
                && std::find(result.primaryPollutants.begin(), result.primaryPollutants.end(), index.pollutant)
                       == result.primaryPollutants.end())
                result.primaryPollutants.emplace_back(index.pollutant);
    }
    return result;
}

AqiInputs aqiInputsFrom(const HourlyPollution &hours)
{
    AqiInputs inputs;
    inputs.pm25Mean24h = meanOf(lastHours(hours.pm25, 24), 20);
    inputs.pm10Mean24h = meanOf(lastHours(hours.pm10, 24), 20);
    inputs.so2Mean24h = meanOf(lastHours(hours.so2, 24), 20);
    inputs.so2Hour = currentHour(hours.so2);
    inputs.no2Hour = currentHour(hours.no2);
    if (const auto co = currentHour(hours.co))
        inputs.coHourMg = *co / 1000.0; // Open-Meteo gives µg/m³; the index and the protocol use mg/m³
    inputs.o3Hour = currentHour(hours.o3);
    inputs.o3Mean8h = meanOf(lastHours(hours.o3, 8), 6);
    return inputs;
}

std::optional<AirQuality> airQualityFrom(const HourlyPollution &hours, AqiStandard standard)
{
    const AqiInputs inputs = aqiInputsFrom(hours);
    const std::optional<AqiResult> index = chinaAqi(inputs, standard);
    if (!index)
        return std::nullopt;
    AirQuality air;
    air.aqi = index->aqi;
    air.pm25 = rounded(inputs.pm25Mean24h);
    air.pm10 = rounded(inputs.pm10Mean24h);
    air.so2 = rounded(inputs.so2Hour);
    air.no2 = rounded(inputs.no2Hour);
    air.o3 = rounded(inputs.o3Hour);
    air.co = inputs.coHourMg;
    air.primaryPollutants = index->primaryPollutants;
    return air;
}

} // namespace velmora::service
