#include "poetry/PoemCalendar.h"

#include "poetry/ChineseCalendar.h"
#include "poetry/ChineseTimeManager.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

namespace velmora::PoemManager {
namespace {

// Weekday 0 = Sunday, as the Gregorian calendar counts it.
constexpr std::array<std::string_view, 7> weekdayNames{
    "星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六",
};

std::optional<int> decimal(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Far enough for any forecast, near enough that the date arithmetic cannot overflow.
constexpr double maximumDayShift = 1'000'000;

// Whether the date texts name the festival's day: year, month and day as the local date text writes
// them ("2026", "09", "25").
bool isFestival(ChineseCalendar::Festival festival, std::string_view year, std::string_view month, std::string_view day)
{
    if (year.size() != 4 || month.size() != 2 || day.size() != 2)
        return false;
    const auto y = decimal(year), m = decimal(month), d = decimal(day);
    if (!y || !m || !d)
        return false;
    const std::chrono::month_day date{std::chrono::month(static_cast<unsigned>(*m)),
                                      std::chrono::day(static_cast<unsigned>(*d))};
    // New Year's Day needs no calendar.
    if (festival == ChineseCalendar::yuandan)
        return date == std::chrono::January / 1;
    if (!date.ok())
        return false;
    return ChineseCalendar::festivalDays(std::chrono::year(*y))[festival] == date;
}

} // namespace

std::string yearString(Date instant, std::string_view regionCode)
{
    return ChineseTimeManager::localDateTimeText(instant, regionCode).substr(0, 4);
}

std::string monthString(Date instant, std::string_view regionCode)
{
    return ChineseTimeManager::localDateTimeText(instant, regionCode).substr(5, 2);
}

std::string dayString(Date instant, std::string_view regionCode)
{
    return ChineseTimeManager::localDateTimeText(instant, regionCode).substr(8, 2);
}

std::string dateStringAfterDays(Date instant, double days, std::string_view regionCode)
{
    // A day count that is not a number or absurdly far gives no date rather than a wrong one.
    if (!std::isfinite(days) || std::fabs(days) > maximumDayShift)
        return {};
    const auto shift = std::chrono::microseconds(std::llround(days * 86400e6));
    // The offset is the one at the instant itself: the date `days` ahead on today's wall clock.
    const auto local = instant + ChineseTimeManager::utcOffset(instant, regionCode) + shift;
    const date::year_month_day ymd{std::chrono::floor<std::chrono::days>(local)};
    char text[24];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
        static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return text;
}

std::string weekdayName(std::string_view dateText)
{
    if (dateText.size() < 10)
        return {};
    const auto year = decimal(dateText.substr(0, 4));
    const auto month = decimal(dateText.substr(5, 2));
    const auto day = decimal(dateText.substr(8, 2));
    if (!year || !month || !day)
        return {};
    const date::year_month_day ymd{date::year{*year}, date::month{static_cast<unsigned>(*month)},
        date::day{static_cast<unsigned>(*day)}};
    if (!ymd.ok())
        return {};
    return std::string(weekdayNames[date::weekday{date::sys_days{ymd}}.c_encoding()]);
}

bool isYuandan(std::string_view year, std::string_view month, std::string_view day)
{
    return isFestival(ChineseCalendar::yuandan, year, month, day);
}

bool isChuxi(std::string_view year, std::string_view month, std::string_view day)
{
    return isFestival(ChineseCalendar::chuxi, year, month, day);
}

bool isYuanxi(std::string_view year, std::string_view month, std::string_view day)
{
    return isFestival(ChineseCalendar::yuanxi, year, month, day);
}

bool isDuanwu(std::string_view year, std::string_view month, std::string_view day)
{
    return isFestival(ChineseCalendar::duanwu, year, month, day);
}

bool isQixi(std::string_view year, std::string_view month, std::string_view day)
{
    return isFestival(ChineseCalendar::qixi, year, month, day);
}

bool isZhongqiu(std::string_view year, std::string_view month, std::string_view day)
{
    return isFestival(ChineseCalendar::zhongqiu, year, month, day);
}

} // namespace velmora::PoemManager
