#pragma once
// Cities, moments and answers that the page and pager tests share.
#include "core/City.h"
#include "platform/Date.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace velmora::test {

// A moment of Beijing wall-clock time (UTC+8, no daylight saving).
inline Date beijingTime(std::chrono::year_month_day day, int hour, int minute = 0)
{
    using namespace std::chrono;
    return Date(sys_days(day) + hours(hour - 8) + minutes(minute));
}

// 2016-05-21, an ordinary Saturday, the day of the recorded Beijing answer.
inline constexpr std::chrono::year_month_day answerDay{std::chrono::year(2016), std::chrono::May, std::chrono::day(21)};

inline std::string beijingAnswer()
{
    return readText(std::filesystem::path(VELMORA_TEST_DIR) / "data" / "beijing-answer.json");
}

// A city whose weather was fetched at `stamp`, with the given current and today's conditions.
inline CityRef cityWith(std::string name, std::string id, Date stamp, std::string weatherNow,
                        std::string weatherToday = "晴", std::string weatherTonight = "晴")
{
    auto weather = std::make_shared<Weather>("20", std::move(weatherNow), std::move(weatherToday),
                                             std::move(weatherTonight), "10", "25", "微风", "北风", stamp);
    auto city = std::make_shared<City>(std::move(name), std::move(id), weather);
    city->firstTime = false;
    return city;
}

} // namespace velmora::test
