#include "poetry/PoemCalendar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;

namespace {
Date utc(int year, unsigned month, unsigned day, int hour, int minute = 0)
{
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
    return Date{date + hours{hour} + minutes{minute}};
}
} // namespace

TEST(PoemCalendar, DateStringAfterDays)
{
    const struct {
        Date instant;
        double days;
        const char *region, *date;
    } cases[] = {
        // Local 23:30 on New Year's Eve in Shanghai.
        {utc(2016, 12, 31, 15, 30), 0, "CN", "2016-12-31"},
        {utc(2016, 12, 31, 15, 30), 1, "CN", "2017-01-01"},
        {utc(2016, 12, 31, 15, 30), 6, "CN", "2017-01-06"},
        {utc(2016, 12, 31, 15, 30), 0.02, "CN", "2016-12-31"},
        {utc(2016, 12, 31, 15, 30), 0.5, "CN", "2017-01-01"},
        {utc(2016, 12, 31, 15, 30), -1, "CN", "2016-12-30"},
        {utc(2016, 12, 31, 15, 30), 0, "DE", "2016-12-31"},
        {utc(2016, 12, 31, 23, 30), 0, "DE", "2017-01-01"},
        {utc(2016, 12, 31, 22, 30), 1, "DE", "2017-01-01"},
        {utc(2016, 2, 28, 12), 1, "CN", "2016-02-29"},
        {utc(2017, 2, 28, 12), 1, "CN", "2017-03-01"},
        // The day before the spring switch in Berlin, late evening: still the right dates after it.
        {utc(2016, 3, 26, 22, 30), 1, "DE", "2016-03-27"},
        {utc(2016, 3, 26, 22, 30), 2, "DE", "2016-03-28"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PoemManager::dateStringAfterDays(c.instant, c.days, c.region), c.date) << c.days << " " << c.region;
}

TEST(PoemCalendar, DateStringAfterDaysRefusesDayCountsThatAreNoDate)
{
    const auto now = utc(2016, 5, 21, 4);
    for (const double days : {std::nan(""), std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity(), 1e300, -1e18})
        EXPECT_EQ(PoemManager::dateStringAfterDays(now, days, "CN"), "") << days;
}

TEST(PoemCalendar, WeekdayNames)
{
    const struct {
        const char *date, *name;
    } cases[] = {
        {"2017-01-01", "星期日"}, {"2017-01-02", "星期一"}, {"2017-01-03", "星期二"}, {"2017-01-04", "星期三"},
        {"2017-01-05", "星期四"}, {"2017-01-06", "星期五"}, {"2017-01-07", "星期六"},
        {"2016-02-29", "星期一"}, {"2016-05-21", "星期六"}, {"2000-02-29", "星期二"},
        {"2017-01-01 10:00", "星期日"}, // only the date characters are read
        // Not dates.
        {"", ""}, {"2017-01-0", ""}, {"2017-02-29", ""}, {"1900-02-29", ""}, {"2016-13-01", ""},
        {"2016-00-10", ""}, {"2016-01-00", ""}, {"2016-04-31", ""}, {"abcd-01-01", ""}, {"2016-1-01x", ""},
        {"2016-+1-01", ""}, {"2016-01- 1", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PoemManager::weekdayName(c.date), c.name) << c.date;
}

TEST(PoemCalendar, EachFestivalTestMatchesItsOwnDayOnly)
{
    using FestivalTest = bool (*)(std::string_view, std::string_view, std::string_view);
    const struct {
        FestivalTest test;
        const char *month, *day;
    } festivals[] = {
        {PoemManager::isYuandan, "01", "01"}, {PoemManager::isChuxi, "02", "07"},
        {PoemManager::isYuanxi, "02", "22"}, {PoemManager::isDuanwu, "06", "09"},
        {PoemManager::isQixi, "08", "09"}, {PoemManager::isZhongqiu, "09", "15"},
    };
    for (std::size_t i = 0; i < std::size(festivals); ++i) {
        for (std::size_t j = 0; j < std::size(festivals); ++j)
            EXPECT_EQ(festivals[i].test("2016", festivals[j].month, festivals[j].day), i == j) << i << " " << j;
        const auto *month = festivals[i].month, *day = festivals[i].day;
        EXPECT_FALSE(festivals[i].test("2017", month, day)) << i;
        EXPECT_FALSE(festivals[i].test("2015", month, day)) << i;
        EXPECT_FALSE(festivals[i].test("2016", std::string_view(month).substr(1), std::string_view(day))) << i;
        EXPECT_FALSE(festivals[i].test("2016 ", month, day)) << i;
        EXPECT_FALSE(festivals[i].test("", "", "")) << i;
    }
}
