#include "ServiceTables.h"

#include "service/AnswerWriter.h"
#include "service/LocalTime.h"
#include "service/SyntheticWeather.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace velmora::service {
namespace {

Date at(const char *instant)
{
    const auto parsed = parseInstant(instant);
    if (!parsed)
        throw std::invalid_argument(instant);
    return *parsed;
}

const CityRecord &city(const char *id) { return *test::shippedCities().byId(id); }

std::string answerFor(const CityRecord &record, Date now)
{
    const SyntheticWeather source;
    return answerText({cityElement(record, *source.weather(record, now), test::shippedTerms(), {})});
}

TEST(SyntheticWeather, SameCityAndLocalHourGiveTheSameAnswer)
{
    const CityRecord &beijing = city("CN101010100");
    // Minutes within the hour change only the update stamp.
    const SyntheticWeather source;
    const CityWeather a = *source.weather(beijing, at("2016-05-21T12:05:00+08:00"));
    const CityWeather b = *source.weather(beijing, at("2016-05-21T12:55:00+08:00"));
    EXPECT_EQ(a.now.temperature, b.now.temperature);
    EXPECT_EQ(a.now.conditionCode, b.now.conditionCode);
    EXPECT_EQ(a.now.wind.force, b.now.wind.force);
    EXPECT_EQ(a.air->aqi, b.air->aqi);
    EXPECT_EQ(answerFor(beijing, at("2016-05-21T12:05:00+08:00")), answerFor(beijing, at("2016-05-21T04:05:00Z")));
}

TEST(SyntheticWeather, HashIsFixedAcrossBuildsAndProcesses)
{
    // Values from an independent implementation of FNV-1a and the SplitMix64 finish: a change here
    // changes every city's weather, and a per-process seed would break agreement between programs.
    EXPECT_EQ(stableHash(""), 0xc3817c016ba4ff30ULL);
    EXPECT_EQ(stableHash("101010100|16942|12|tmp"), 0x3bc286e9e0ad56c2ULL);
}

TEST(SyntheticWeather, ForecastStartsTodayInTheCitysZone)
{
    const SyntheticWeather source;
    // 16:30 UTC is already 00:30 of the next day in Asia/Shanghai.
    const CityWeather weather = *source.weather(city("CN101020100"), at("2016-05-20T16:30:00Z"));
    const char *expected[] = {"2016-05-21", "2016-05-22", "2016-05-23", "2016-05-24",
                              "2016-05-25", "2016-05-26", "2016-05-27"};
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(weather.days[i].date, expected[i]);
    EXPECT_EQ(weather.updateLocal, "2016-05-21 00:30");
    EXPECT_EQ(weather.updateUtc, "2016-05-20 16:30");

    // Across the turn of a year and a leap day.
    const CityWeather leap = *source.weather(city("CN101020100"), at("2016-02-28T23:59:00+08:00"));
    EXPECT_EQ(leap.days[1].date, "2016-02-29");
    EXPECT_EQ(leap.days[2].date, "2016-03-01");
    const CityWeather newYear = *source.weather(city("CN101020100"), at("2016-12-30T10:00:00+08:00"));
    EXPECT_EQ(newYear.days[2].date, "2017-01-01");
}

TEST(SyntheticWeather, ForecastOfADayDoesNotChangeWithTheHour)
{
    const SyntheticWeather source;
    const CityRecord &guangzhou = city("CN101280101");
    const CityWeather morning = *source.weather(guangzhou, at("2016-07-01T07:00:00+08:00"));
    const CityWeather evening = *source.weather(guangzhou, at("2016-07-01T21:00:00+08:00"));
    const CityWeather nextDay = *source.weather(guangzhou, at("2016-07-02T07:00:00+08:00"));
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(morning.days[i].minTemperature, evening.days[i].minTemperature);
        EXPECT_EQ(morning.days[i].maxTemperature, evening.days[i].maxTemperature);
        EXPECT_EQ(morning.days[i].codeDay, evening.days[i].codeDay);
    }
    for (std::size_t i = 1; i < 7; ++i) {
        EXPECT_EQ(morning.days[i].date, nextDay.days[i - 1].date);
        EXPECT_EQ(morning.days[i].maxTemperature, nextDay.days[i - 1].maxTemperature);
        EXPECT_EQ(morning.days[i].codeNight, nextDay.days[i - 1].codeNight);
    }
}

// Every city, one hour in each season: the answer holds together.
TEST(SyntheticWeather, EveryCityGetsConsistentWeatherInEverySeason)
{
    const SyntheticWeather source;
    const WeatherTerms &terms = test::shippedTerms();
    for (const char *instant : {"2016-01-15T03:00:00Z", "2016-04-15T07:00:00Z", "2016-07-15T11:00:00Z",
                                "2016-10-15T15:00:00Z"}) {
        for (const CityRecord &record : test::shippedCities().records()) {
            const std::optional<CityWeather> weather = source.weather(record, at(instant));
            ASSERT_TRUE(weather) << record.code;
            const auto where = [&] { return record.code + " " + record.name + " " + instant; };
            const DayForecast &today = weather->days[0];
            EXPECT_LE(today.minTemperature, weather->now.temperature) << where();
            EXPECT_GE(today.maxTemperature, weather->now.temperature) << where();
            ASSERT_NE(terms.condition(weather->now.conditionCode), nullptr) << where();
            for (const DayForecast &day : weather->days) {
                EXPECT_LT(day.minTemperature, day.maxTemperature) << where();
                EXPECT_GE(day.minTemperature, -50) << where();
                EXPECT_LE(day.maxTemperature, 45) << where();
                EXPECT_NE(terms.condition(day.codeDay), nullptr) << where() << " " << day.codeDay;
                EXPECT_NE(terms.condition(day.codeNight), nullptr) << where() << " " << day.codeNight;
                // Snow needs cold: never on a day whose low is well above freezing.
                if (day.codeDay >= 400 && day.codeDay < 500) {
                    EXPECT_LE(day.minTemperature, 3) << where();
                }
                // Downpours (极端降雨, 暴雨 and heavier) need warmth.
                if (day.codeDay == 308 || (day.codeDay >= 310 && day.codeDay <= 312)) {
                    EXPECT_GT(day.minTemperature, 0) << where();
                }
                EXPECT_GE(day.wind.force, 0);
                EXPECT_LE(day.wind.force, 12);
                EXPECT_LT(day.sunrise, day.sunset) << where();
            }
            if (weather->air) {
                EXPECT_GE(weather->air->aqi, 0);
                EXPECT_LE(weather->air->aqi, 500);
            }
        }
    }
}

TEST(SyntheticWeather, TemperaturesFollowLatitudeAndSeason)
{
    const SyntheticWeather source;
    // Mean of the daily highs over a month of days, far from any one day's noise.
    const auto monthlyHigh = [&](const char *id, int month) {
        double sum = 0;
        for (int day = 1; day <= 28; ++day) {
            char instant[40];
            std::snprintf(instant, sizeof instant, "2016-%02d-%02dT12:00:00+08:00", month, day);
            sum += *source.weather(city(id), at(instant))->days[0].maxTemperature;
        }
        return sum / 28;
    };
    struct Case {
        const char *id;
        const char *name;
        int month;
        double low, high; // plausible band of the monthly mean of daily highs
    };
    const Case cases[] = {
        {"CN101050101", "哈尔滨", 1, -22, -6}, {"CN101050101", "哈尔滨", 7, 22, 32},
        {"CN101010100", "北京", 1, -5, 6},     {"CN101010100", "北京", 7, 26, 35},
        {"CN101020100", "上海", 1, 3, 12},     {"CN101020100", "上海", 7, 27, 36},
        {"CN101310101", "海口", 1, 18, 27},    {"CN101310101", "海口", 7, 28, 37},
        {"CN101140101", "拉萨", 1, -4, 12},    {"CN101140101", "拉萨", 7, 15, 28},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(city(c.id).name, c.name);
        const double high = monthlyHigh(c.id, c.month);
        EXPECT_GE(high, c.low) << c.name << " month " << c.month;
        EXPECT_LE(high, c.high) << c.name << " month " << c.month;
    }
}

TEST(SyntheticWeather, ConditionsOverAYearHaveRealisticFrequencies)
{
    const SyntheticWeather source;
    std::map<std::string, std::map<int, int>> counts; // city → condition group (code / 100) → days
    for (const char *id : {"CN101010100", "CN101280101"}) {
        for (int day = 0; day < 364; day += 7) {
            const Date instant = at("2016-01-01T10:00:00+08:00") + std::chrono::days(day);
            const CityWeather weather = *source.weather(city(id), instant);
            for (const DayForecast &forecast : weather.days)
                ++counts[id][forecast.codeDay / 100];
        }
    }
    const double total = 52 * 7;
    // Beijing is mostly dry; Guangzhou rains far more often.
    EXPECT_GT(counts["CN101010100"][1] / total, 0.6);
    EXPECT_LT(counts["CN101010100"][3] / total + counts["CN101010100"][4] / total, 0.3);
    EXPECT_GT(counts["CN101280101"][3] / total, 0.2);
    EXPECT_LT(counts["CN101280101"][3] / total, 0.5);
    EXPECT_EQ(counts["CN101280101"][4], 0) << "snow in Guangzhou";
    EXPECT_GT(counts["CN101010100"][1], counts["CN101280101"][1]);
}

TEST(SyntheticWeather, AirQualityOnlyForCityLevelCodes)
{
    const SyntheticWeather source;
    const Date now = at("2016-05-21T12:00:00+08:00");
    EXPECT_TRUE(source.weather(city("CN101010100"), now)->air);  // 北京
    EXPECT_TRUE(source.weather(city("CN101280101"), now)->air);  // 广州
    EXPECT_FALSE(source.weather(city("CN101280102"), now)->air); // 番禺, a district
}

} // namespace
} // namespace velmora::service
