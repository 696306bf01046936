// China's AQI against worked examples: IAQI = (IH − IL) / (BPH − BPL) × (C − BPL) + IL, rounded up.
#include "service/ChinaAqi.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::service {
namespace {

using Pollutants = std::vector<std::string>;

AqiInputs inputs(std::initializer_list<std::pair<std::optional<double> AqiInputs::*, double>> values)
{
    AqiInputs result;
    for (const auto &[field, value] : values)
        result.*field = value;
    return result;
}

TEST(ChinaAqi, WorkedExamplesUnderBothStandards)
{
    struct Case {
        const char *what;
        AqiInputs inputs;
        int aqi2012;
        int aqi2026;
        Pollutants primary2012;
        Pollutants primary2026;
    };
    const Case cases[] = {
        // 50 + 50 × (70 − 35) / 40 = 93.75 → 94 (良); 2026: 100 + 50 × (70 − 60) / 55 = 109.1 → 110 (轻度污染).
        {"PM2.5 70", inputs({{&AqiInputs::pm25Mean24h, 70}}), 94, 110, {"PM2.5"}, {"PM2.5"}},
        // 50 + 50 × 80 / 100 = 90; 2026: 100 + 50 × 10 / 130 = 103.8 → 104.
        {"PM10 130", inputs({{&AqiInputs::pm10Mean24h, 130}}), 90, 104, {"PM10"}, {"PM10"}},
        // At the new breakpoints themselves: exactly 100 under 2026.
        {"PM2.5 60", inputs({{&AqiInputs::pm25Mean24h, 60}}), 82, 100, {"PM2.5"}, {"PM2.5"}},
        {"PM10 120", inputs({{&AqiInputs::pm10Mean24h, 120}}), 85, 100, {"PM10"}, {"PM10"}},
        // Unchanged above index 150: 150 + 50 × (130 − 115) / 35 = 171.4 → 172 under both.
        {"PM2.5 130", inputs({{&AqiInputs::pm25Mean24h, 130}}), 172, 172, {"PM2.5"}, {"PM2.5"}},
        // Carbon monoxide in mg/m³: 12 mg/m³ → 100 + 50 × 2 / 25 = 104.
        {"CO 12 mg", inputs({{&AqiInputs::coHourMg, 12}}), 104, 104, {"CO"}, {"CO"}},
        // Ozone: 1 hour 250 → 125; 8 hours 180 → 118.2 → 119; the larger counts.
        {"O3", inputs({{&AqiInputs::o3Hour, 250}, {&AqiInputs::o3Mean8h, 180}}), 125, 125, {"O3"}, {"O3"}},
        // 8-hour ozone above 800 µg/m³ is not indexed; the hourly value is: 1000 → 400.
        {"O3 8h over 800", inputs({{&AqiInputs::o3Hour, 1000}, {&AqiInputs::o3Mean8h, 850}}), 400, 400, {"O3"}, {"O3"}},
        // Hourly SO2 above 800 is indexed by the 24-hour mean: 900 → 200 + 100 × 100 / 800 = 212.5 → 213.
        {"SO2 over 800", inputs({{&AqiInputs::so2Hour, 900}, {&AqiInputs::so2Mean24h, 900}}), 213, 213, {"SO2"}, {"SO2"}},
        // NO2 1 hour 150 → 75.
        {"NO2", inputs({{&AqiInputs::no2Hour, 150}}), 75, 75, {"NO2"}, {"NO2"}},
        // Beyond the table: capped at 500.
        {"PM2.5 900", inputs({{&AqiInputs::pm25Mean24h, 900}}), 500, 500, {"PM2.5"}, {"PM2.5"}},
        // A tie names both pollutants: PM10 150 and NO2 200 are both 100 under 2012; under 2026 PM10
        // alone leads with 100 + 50 × 30 / 130 = 111.5 → 112.
        {"tie", inputs({{&AqiInputs::pm10Mean24h, 150}, {&AqiInputs::no2Hour, 200}}), 100, 112, {"PM10", "NO2"}, {"PM10"}},
        // Good air has no primary pollutant (PM10 40 leads with 40).
        {"clean", inputs({{&AqiInputs::pm25Mean24h, 20}, {&AqiInputs::pm10Mean24h, 40}, {&AqiInputs::so2Hour, 5}, {&AqiInputs::no2Hour, 30}, {&AqiInputs::coHourMg, 0.5}, {&AqiInputs::o3Hour, 60}}),
         40, 40, {}, {}},
    };
    for (const Case &c : cases) {
        const auto old = chinaAqi(c.inputs, AqiStandard::hj633_2012);
        const auto revised = chinaAqi(c.inputs, AqiStandard::hj633_2026);
        ASSERT_TRUE(old && revised) << c.what;
        EXPECT_EQ(old->aqi, c.aqi2012) << c.what;
        EXPECT_EQ(revised->aqi, c.aqi2026) << c.what;
        EXPECT_EQ(old->primaryPollutants, c.primary2012) << c.what;
        EXPECT_EQ(revised->primaryPollutants, c.primary2026) << c.what;
    }
    EXPECT_FALSE(chinaAqi({}, AqiStandard::hj633_2026)) << "no pollutant, no index";
}

// 25 hours: the 24 before and the current one (past_hours=24&forecast_hours=1).
std::vector<std::optional<double>> hours(double value) { return std::vector<std::optional<double>>(25, value); }

TEST(ChinaAqi, HourlySeriesGiveMeansCurrentValuesAndCarbonMonoxideInMilligrams)
{
    HourlyPollution series;
    series.pm25 = hours(70);
    series.pm10 = hours(100);
    series.so2 = hours(8);
    series.no2 = hours(40);
    series.co = hours(12'000); // µg/m³ as Open-Meteo sends it: 12 mg/m³
    series.o3 = hours(90);
    series.o3.back() = 250; // the current hour; the 8-hour mean is (7 × 90 + 250) / 8 = 110

    const AqiInputs inputs = aqiInputsFrom(series);
    EXPECT_DOUBLE_EQ(*inputs.coHourMg, 12.0);
    EXPECT_DOUBLE_EQ(*inputs.o3Hour, 250);
    EXPECT_DOUBLE_EQ(*inputs.o3Mean8h, 110);

    const auto air = airQualityFrom(series, AqiStandard::hj633_2026);
    ASSERT_TRUE(air);
    // PM2.5 110, CO 104, O3 125 (hourly) → 125.
    EXPECT_EQ(air->aqi, 125);
    EXPECT_EQ(air->primaryPollutants, Pollutants{"O3"});
    EXPECT_EQ(air->pm25, 70);
    EXPECT_EQ(air->o3, 250);
    EXPECT_DOUBLE_EQ(*air->co, 12.0);

    series.o3 = hours(90);
    EXPECT_EQ(airQualityFrom(series, AqiStandard::hj633_2026)->primaryPollutants, Pollutants{"PM2.5"});
    EXPECT_EQ(airQualityFrom(series, AqiStandard::hj633_2012)->primaryPollutants, Pollutants{"CO"}) << "PM2.5 is 94 there";
}

TEST(ChinaAqi, TooFewHoursLeaveAMeanOut)
{
    HourlyPollution series;
    series.pm25 = hours(200);
    for (std::size_t i = 0; i < 5; ++i)
        series.pm25[i + 1] = std::nullopt; // 19 of the last 24 hours left: below China's 20
    series.no2 = hours(40);
    const auto air = airQualityFrom(series, AqiStandard::hj633_2026);
    ASSERT_TRUE(air);
    EXPECT_EQ(air->pm25, std::nullopt);
    EXPECT_EQ(air->aqi, 20) << "from NO2 alone";

    series.pm25[1] = 200; // 20 hours: enough
    EXPECT_EQ(airQualityFrom(series, AqiStandard::hj633_2026)->pm25, 200);

    // The model has not filled the current hour yet: the hour before stands in.
    series.no2.back() = std::nullopt;
    series.no2[series.no2.size() - 2] = 150;
    EXPECT_EQ(aqiInputsFrom(series).no2Hour, 150);

    EXPECT_FALSE(airQualityFrom(HourlyPollution{}, AqiStandard::hj633_2026));
}

} // namespace
} // namespace velmora::service
