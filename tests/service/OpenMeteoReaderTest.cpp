// Open-Meteo's recorded answers (tests/support/open-meteo/) read into the protocol's weather.
#include "service/OpenMeteoReader.h"
#include "tests/support/FakeOpenMeteo.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace velmora::service {
namespace {

using test::FakeOpenMeteo;

CityWeather readFixture(const std::string &name)
{
    ForecastReading reading = readForecast(FakeOpenMeteo::fixture(name));
    EXPECT_TRUE(reading.weather) << reading.problem;
    return reading.weather ? *reading.weather : CityWeather{};
}

TEST(OpenMeteoReader, ANormalDayBecomesTheProtocolsNumbersAndCodes)
{
    const CityWeather weather = readFixture("forecast-normal.json");
    EXPECT_EQ(weather.origin, "open-meteo");
    EXPECT_FALSE(weather.detailed);
    EXPECT_EQ(weather.updateLocal, "2026-05-21 14:15");
    EXPECT_EQ(weather.updateUtc, "2026-05-21 06:15");
    EXPECT_EQ(weather.now.temperature, 24); // 23.6
    EXPECT_EQ(weather.now.conditionCode, 101);
    EXPECT_EQ(weather.now.wind.force, 3); // 4.2 m/s
    EXPECT_EQ(weather.now.wind.degrees, 135);

    struct Day {
        const char *date;
        int codeDay;
        int codeNight;
        int min;
        int max;
    };
    // Day: worst hour from 08:00 to 20:00; night: from 20:00 to 08:00 the next morning.
    const Day expected[] = {
        {"2026-05-21", 104, 305, 16, 27},  // overcast by day; rain after midnight belongs to this night
        {"2026-05-22", 311, 102, 16, 26},  // moderate rain with 120 mm: 大暴雨
        {"2026-05-23", 302, 501, 15, 24},  // thunder by day, fog at night
        {"2026-05-24", 401, 402, -3, 3},   // −2.5 rounds away from zero
        {"2026-05-25", 300, 101, 10, 19},
        {"2026-05-26", 102, 102, 12, 21},  // an unknown hourly code (42) is passed over
        {"2026-05-27", 309, 104, 13, 23},  // the last night has only 20:00 to 23:00
    };
    for (std::size_t i = 0; i < 7; ++i) {
        const DayForecast &day = weather.days[i];
        EXPECT_EQ(day.date, expected[i].date);
        EXPECT_EQ(day.codeDay, expected[i].codeDay) << expected[i].date;
        EXPECT_EQ(day.codeNight, expected[i].codeNight) << expected[i].date;
        EXPECT_EQ(day.minTemperature, expected[i].min) << expected[i].date;
        EXPECT_EQ(day.maxTemperature, expected[i].max) << expected[i].date;
    }
    EXPECT_DOUBLE_EQ(*weather.days[1].precipitation, 120.0);
}

TEST(OpenMeteoReader, NullsInTheLastDayStayUnknown)
{
    const CityWeather weather = readFixture("forecast-null-last-day.json");
    const DayForecast &last = weather.days[6];
    EXPECT_EQ(last.date, "2026-05-27");
    EXPECT_EQ(last.minTemperature, std::nullopt);
    EXPECT_EQ(last.maxTemperature, std::nullopt);
    EXPECT_EQ(last.precipitation, std::nullopt);
    EXPECT_EQ(last.codeDay, 999);
    EXPECT_EQ(last.codeNight, 999);
    // The night before keeps its known evening hours.
    EXPECT_EQ(weather.days[5].codeNight, 102);
    EXPECT_EQ(weather.days[5].maxTemperature, 21);
}

TEST(OpenMeteoReader, UnusableAnswersAreRefusedWithAReason)
{
    nlohmann::json normal = nlohmann::json::parse(FakeOpenMeteo::fixture("forecast-normal.json"));
    const auto without = [&normal](const nlohmann::json::json_pointer &pointer) {
        nlohmann::json changed = normal;
        changed.at(pointer.parent_pointer()).erase(pointer.back());
        return changed.dump();
    };
    nlohmann::json sixDays = normal;
    sixDays["daily"]["time"].erase(6);
    nlohmann::json badDate = normal;
    badDate["daily"]["time"][3] = "2026-02-30";
    nlohmann::json stringTemperature = normal;
    stringTemperature["current"]["temperature_2m"] = "23.6";

    const std::pair<std::string, std::string> cases[] = {
        {"<html>502</html>", "not a JSON object"},
        {"[1,2]", "not a JSON object"},
        {FakeOpenMeteo::fixture("error-400.json"), "no \"current\""},
        {without(nlohmann::json::json_pointer("/current/temperature_2m")), "temperature"},
        {without(nlohmann::json::json_pointer("/current/wind_speed_10m")), "wind"},
        {without(nlohmann::json::json_pointer("/utc_offset_seconds")), "zone offset"},
        {stringTemperature.dump(), "temperature"},
        {sixDays.dump(), "6 days"},
        {badDate.dump(), "2026-02-30"},
    };
    for (const auto &[body, problem] : cases) {
        const ForecastReading reading = readForecast(body);
        EXPECT_FALSE(reading.weather) << problem;
        EXPECT_NE(reading.problem.find(problem), std::string::npos) << reading.problem;
    }
}

TEST(OpenMeteoReader, AirQualityAndErrorReasons)
{
    const AirQualityReading reading = readAirQuality(FakeOpenMeteo::fixture("air-quality-normal.json"));
    ASSERT_TRUE(reading.hours) << reading.problem;
    EXPECT_EQ(reading.hours->pm25.size(), 25u);
    EXPECT_EQ(reading.hours->co.back(), 600.0);
    EXPECT_FALSE(readAirQuality("{}").hours);

    EXPECT_EQ(errorReason(FakeOpenMeteo::fixture("error-429.json")),
              "Daily API request limit exceeded. Please try again tomorrow.");
    EXPECT_EQ(errorReason("<html/>"), "");
}

} // namespace
} // namespace velmora::service
