#include "poetry/PoemCalendar.h"
#include "poetry/icu/ChineseCalendarIcu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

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

namespace {

using FestivalTest = bool (*)(std::string_view, std::string_view, std::string_view);

// In the order the festivals are tested.
constexpr FestivalTest festivalTests[] = {
    PoemManager::isYuandan, PoemManager::isChuxi, PoemManager::isYuanxi,
    PoemManager::isDuanwu, PoemManager::isQixi, PoemManager::isZhongqiu,
};
constexpr const char *festivalNames[] = {"元旦", "除夕", "元夕", "端午", "七夕", "中秋"};

std::string dateText(std::chrono::sys_days day)
{
    const std::chrono::year_month_day date{day};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

// The festivals on a date, by name ("" when none), each test given the date's texts as the page reads them.
std::string festivalsOn(std::chrono::sys_days day)
{
    const std::string text = dateText(day);
    const std::string_view view = text;
    std::string names;
    for (std::size_t i = 0; i < std::size(festivalTests); ++i)
        if (festivalTests[i](view.substr(0, 4), view.substr(5, 2), view.substr(8, 2)))
            names += festivalNames[i];
    return names;
}

std::chrono::sys_days dayOf(const char *text)
{
    const auto number = [&](int at, int length) { return std::stoi(std::string(text + at, length)); };
    return std::chrono::sys_days{std::chrono::year{number(0, 4)} / std::chrono::month(number(5, 2)) /
                                 std::chrono::day(number(8, 2))};
}

} // namespace

TEST(PoemCalendar, FestivalDaysOfManyYearsAsPublished)
{
    // 元旦 is 1 January; the others as the Hong Kong Observatory's Gregorian-lunar conversion tables give
    // them. 除夕 is the 30th of the twelfth month or, when that month is short, the 29th (2016, 2025,
    // 2026, 2027). 1954, 1987, 2012, 2027 and 2030 are years where ICU's own astronomy gives another day.
    const struct {
        int year;
        const char *chuxi, *yuanxi, *duanwu, *qixi, *zhongqiu;
    } years[] = {
        {1901, "1901-02-18", "1901-03-05", "1901-06-20", "1901-08-20", "1901-09-27"},
        {1954, "1954-02-02", "1954-02-17", "1954-06-05", "1954-08-05", "1954-09-11"},
        {1985, "1985-02-19", "1985-03-06", "1985-06-22", "1985-08-22", "1985-09-29"},
        {1987, "1987-01-28", "1987-02-12", "1987-05-31", "1987-08-30", "1987-10-07"}, // leap 6th month
        {1995, "1995-01-30", "1995-02-14", "1995-06-02", "1995-08-02", "1995-09-09"}, // leap 8th month
        {2006, "2006-01-28", "2006-02-12", "2006-05-31", "2006-07-31", "2006-10-06"}, // leap 7th month
        {2009, "2009-01-25", "2009-02-09", "2009-05-28", "2009-08-26", "2009-10-03"}, // leap 5th month
        {2012, "2012-01-22", "2012-02-06", "2012-06-23", "2012-08-23", "2012-09-30"},
        {2016, "2016-02-07", "2016-02-22", "2016-06-09", "2016-08-09", "2016-09-15"},
        {2017, "2017-01-27", "2017-02-11", "2017-05-30", "2017-08-28", "2017-10-04"}, // leap 6th month
        {2020, "2020-01-24", "2020-02-08", "2020-06-25", "2020-08-25", "2020-10-01"}, // leap 4th month
        {2023, "2023-01-21", "2023-02-05", "2023-06-22", "2023-08-22", "2023-09-29"}, // leap 2nd month
        {2024, "2024-02-09", "2024-02-24", "2024-06-10", "2024-08-10", "2024-09-17"},
        {2025, "2025-01-28", "2025-02-12", "2025-05-31", "2025-08-29", "2025-10-06"}, // leap 6th month
        {2026, "2026-02-16", "2026-03-03", "2026-06-19", "2026-08-19", "2026-09-25"},
        {2027, "2027-02-05", "2027-02-20", "2027-06-09", "2027-08-08", "2027-09-15"},
        {2030, "2030-02-02", "2030-02-17", "2030-06-05", "2030-08-05", "2030-09-12"},
        {2033, "2033-01-30", "2033-02-14", "2033-06-01", "2033-08-01", "2033-09-08"}, // leap 11th month
        {2057, "2057-02-03", "2057-02-18", "2057-06-06", "2057-08-06", "2057-09-13"},
        {2099, "2099-01-20", "2099-02-04", "2099-06-23", "2099-08-22", "2099-09-29"}, // leap 2nd month
    };
    using namespace std::chrono;
    for (const auto &y : years) {
        const sys_days festivalDays[] = {sys_days{year{y.year} / January / 1}, dayOf(y.chuxi), dayOf(y.yuanxi),
                                         dayOf(y.duanwu), dayOf(y.qixi), dayOf(y.zhongqiu)};
        for (std::size_t i = 0; i < std::size(festivalDays); ++i) {
            SCOPED_TRACE(dateText(festivalDays[i]));
            // Each day is its own festival and no other; the days either side are none.
            EXPECT_EQ(festivalsOn(festivalDays[i]), festivalNames[i]);
            EXPECT_EQ(festivalsOn(festivalDays[i] - std::chrono::days{1}), "");
            EXPECT_EQ(festivalsOn(festivalDays[i] + std::chrono::days{1}), "");
        }
    }
}

TEST(PoemCalendar, TheTabulatedYearsAreICUsAndTheYearsAroundThemStillComeFromICU)
{
    // The table the build writes is read by year: a row off by one, or a festival in the wrong
    // column, shows here for every year of it; the years just outside are ICU's own.
    for (int y = 1895; y <= 2105; ++y) {
        SCOPED_TRACE(y);
        const auto asked = ChineseCalendar::festivalDays(std::chrono::year{y});
        EXPECT_EQ(asked, ChineseCalendar::computedFestivalDays(std::chrono::year{y}));
        EXPECT_TRUE(asked[ChineseCalendar::chuxi] && asked[ChineseCalendar::zhongqiu]);
    }
}

TEST(PoemCalendar, LeapMonthsHoldNoFestival)
{
    // The same day of the leap month that repeats a festival's month, or of a leap month that a count
    // of months would take for the festival's month.
    for (const char *date : {
             "2009-06-27", // 5th of the leap 5th month, 2009
             "2006-08-30", // 7th of the leap 7th month, 2006
             "1995-10-09", // 15th of the leap 8th month, 1995
             "2020-05-27", // 5th of the leap 4th month, 2020
             "2017-07-29", // 7th of the leap 6th month, 2017
             "2025-07-31", // 7th of the leap 6th month, 2025
             "2025-09-06", // 15th of the 7th month, 2025 (the 8th by a count of months)
             "2023-03-22", // 1st of the leap 2nd month, 2023 (no new year)
         })
        EXPECT_EQ(festivalsOn(dayOf(date)), "") << date;
}

TEST(PoemCalendar, FestivalTestsReadOnlyTheDateTextsOfTheLocalDate)
{
    const struct {
        const char *year, *month, *day;
    } cases[] = {
        {"2026", "9", "25"}, {"2026", "09", "25 "}, {"2026 ", "09", "25"}, {" 2026", "09", "25"},
        {"202", "09", "25"}, {"20266", "09", "25"}, {"2026", "+9", "25"}, {"2026", "09", "2a"},
        {"", "", ""}, {"2026", "13", "25"}, {"2026", "00", "01"}, {"2026", "02", "30"},
    };
    for (const auto &c : cases)
        for (std::size_t i = 0; i < std::size(festivalTests); ++i)
            EXPECT_FALSE(festivalTests[i](c.year, c.month, c.day))
                << c.year << "-" << c.month << "-" << c.day << " " << festivalNames[i];
    EXPECT_TRUE(PoemManager::isZhongqiu("2026", "09", "25"));
    // 元旦 is every year's, the other five the Chinese calendar's.
    EXPECT_TRUE(PoemManager::isYuandan("1850", "01", "01"));
    EXPECT_TRUE(PoemManager::isYuandan("2150", "01", "01"));
}

TEST(PoemCalendar, FestivalDaysAreTheSameFromEveryThread)
{
    // The days of a year are worked out once, by whichever caller asks first.
    std::vector<std::thread> threads;
    std::vector<int> found(8, 0);
    for (std::size_t t = 0; t < found.size(); ++t)
        threads.emplace_back([&found, t] {
            for (int year = 2040; year < 2048; ++year)
                found[t] += PoemManager::isZhongqiu(std::to_string(year), "09", year == 2045 ? "25" : "01") ? 1 : 0;
        });
    for (auto &thread : threads)
        thread.join();
    for (const int count : found)
        EXPECT_EQ(count, 1);
}
