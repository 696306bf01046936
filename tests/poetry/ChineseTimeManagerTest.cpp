#include "poetry/ChineseTimeManager.h"
#include "poetry/PoemCalendar.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace std::chrono;

namespace {
// An instant given in UTC.
Date utc(int year, unsigned month, unsigned day, int hour, int minute = 0, int second = 0)
{
    return Date{sys_days{year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}} +
        hours{hour} + minutes{minute} + seconds{second}};
}
} // namespace

TEST(ChineseTimeManager, Smoke)
{
    EXPECT_EQ(ChineseTimeManager::shichenName(utc(2016, 2, 6, 16, 30), "CN"), "除夕");
    EXPECT_EQ(ChineseTimeManager::shichenName(utc(2016, 2, 6, 16, 30), "DE"), "酉时");
}
