#include "poetry/icu/ChineseCalendarIcu.h"

#include <unicode/ucal.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace velmora::ChineseCalendar {
namespace {

using namespace std::chrono;

struct LunarDate {
    int month = 0; // 1-12
    int day = 0;   // 1-30
    bool leapMonth = false;
    bool operator==(const LunarDate &) const = default;
};

// Where ICU's astronomy and the published calendar (the Hong Kong Observatory's conversion tables,
// which follow China's national standard GB/T 33661-2017) part, 1901-2099. ICU reckons a few new
// moons that fall within minutes of midnight in China on the wrong side of it, and in 1987 places the
// leap month after the 7th month instead of the 6th (ICU tickets ICU-22230 and ICU-23274). Each row
// replaces ICU's day only while ICU still gives it, so a corrected ICU needs no change here.
struct Correction {
    int year;
    Festival festival;
    month_day icuDay, publishedDay;
};
constexpr Correction corrections[] = {
    {1954, chuxi, February / 3, February / 2},   // the 1st month starts 3 February, not 4 February
    {1954, yuanxi, February / 18, February / 17},
    {1987, qixi, August / 1, August / 30},       // the leap month is the 6th (26 July - 23 August)
    {2012, qixi, August / 24, August / 23},      // the 7th month starts 17 August, not 18 August
    {2027, chuxi, February / 6, February / 5},   // the 1st month starts 6 February, not 7 February
    {2027, yuanxi, February / 21, February / 20},
    {2030, chuxi, February / 1, February / 2},   // the 1st month starts 3 February, not 2 February
    {2030, yuanxi, February / 16, February / 17},
};

struct CalendarCloser {
    void operator()(UCalendar *calendar) const { ucal_close(calendar); }
};
using Calendar = std::unique_ptr<UCalendar, CalendarCloser>;

// ICU's Chinese calendar in the fixed UTC+8 zone ("Etc/GMT-8": the zone database writes POSIX signs;
// a custom "GMT+08:00" costs milliseconds more to open). Its astronomy counts in China's time whatever
// the zone; the zone only turns instants into civil days, and the readings below stay hours away from
// either midnight, so even ICU's fallback to GMT would give the same days. Null if this ICU cannot
// make one (a build without its calendar data would hand back a Gregorian calendar instead).
Calendar openChineseCalendar()
{
    UErrorCode status = U_ZERO_ERROR;
    Calendar calendar(ucal_open(u"Etc/GMT-8", -1, "@calendar=chinese", UCAL_DEFAULT, &status));
    if (U_FAILURE(status) || !calendar)
        return nullptr;
    const char *type = ucal_getType(calendar.get(), &status);
    if (U_FAILURE(status) || type == nullptr || std::strcmp(type, "chinese") != 0)
        return nullptr;
    return calendar;
}

std::optional<LunarDate> read(UCalendar *calendar, sys_days day)
{
    // Noon of that civil day at UTC+8: the calendar's own day is then that civil day, far from
    // either midnight.
    const auto noonInChina = day + hours{4};
    UErrorCode status = U_ZERO_ERROR;
    ucal_setMillis(calendar, static_cast<UDate>(duration_cast<milliseconds>(noonInChina.time_since_epoch()).count()),
                   &status);
    const LunarDate date{ucal_get(calendar, UCAL_MONTH, &status) + 1, ucal_get(calendar, UCAL_DATE, &status),
                         ucal_get(calendar, UCAL_IS_LEAP_MONTH, &status) != 0};
    if (U_FAILURE(status))
        return std::nullopt;
    return date;
}

// ICU counts Chinese years from 2637 BCE: the Chinese year that begins in Gregorian year Y is its
// extended year Y + 2637.
constexpr int extendedYearOffset = 2637;

// The civil day of a date of the Chinese year that begins in the Gregorian year, confirmed by reading
// the day back; nothing when ICU does not confirm it.
std::optional<sys_days> dayOf(UCalendar *calendar, year gregorianYear, LunarDate date)
{
    UErrorCode status = U_ZERO_ERROR;
    ucal_clear(calendar);
    ucal_set(calendar, UCAL_EXTENDED_YEAR, static_cast<int>(gregorianYear) + extendedYearOffset);
    ucal_set(calendar, UCAL_MONTH, date.month - 1);
    ucal_set(calendar, UCAL_IS_LEAP_MONTH, date.leapMonth ? 1 : 0);
    ucal_set(calendar, UCAL_DATE, date.day);
    const UDate millis = ucal_getMillis(calendar, &status);
    if (U_FAILURE(status) || !std::isfinite(millis))
        return std::nullopt;
    // The calendar gives the midnight that starts the day at UTC+8.
    const auto day = floor<days>(sys_time<milliseconds>{milliseconds{std::llround(millis)}} + hours{8});
    if (read(calendar, day) != date)
        return std::nullopt;
    return day;
}

FestivalDays computeFestivalDays(UCalendar *calendar, year gregorianYear)
{
    FestivalDays found{};
    found[yuandan] = January / 1;
    if (calendar == nullptr)
        return found;
    // The festivals of the Chinese year that begins in this Gregorian year all fall within it; a day
    // outside it can be no festival of this year.
    const auto gregorianDay = [&](sys_days day) -> std::optional<month_day> {
        const year_month_day date{day};
        if (date.year() != gregorianYear)
            return std::nullopt;
        return date.month() / date.day();
    };
    if (const auto newYear = dayOf(calendar, gregorianYear, {1, 1, false}))
        found[chuxi] = gregorianDay(*newYear - days{1});

    const struct {
        Festival festival;
        LunarDate date;
    } lunarFestivals[] = {
        {yuanxi, {1, 15, false}},
        {duanwu, {5, 5, false}},
        {qixi, {7, 7, false}},
        {zhongqiu, {8, 15, false}},
    };
    for (const auto &[festival, date] : lunarFestivals)
        if (const auto day = dayOf(calendar, gregorianYear, date))
            found[festival] = gregorianDay(*day);
    return found;
}

FestivalDays correctedFestivalDays(UCalendar *calendar, year gregorianYear)
{
    auto found = computeFestivalDays(calendar, gregorianYear);
    for (const auto &row : corrections)
        if (year{row.year} == gregorianYear && found[row.festival] == row.icuDay)
            found[row.festival] = row.publishedDay;
    return found;
}

} // namespace

FestivalDays computedFestivalDays(year gregorianYear)
{
    static std::mutex lock;
    static Calendar calendar; // opening one costs about a millisecond
    static bool opened = false;
    const std::lock_guard guard(lock); // one calendar, and ICU's calendars are not shared between threads
    if (!opened) {
        calendar = openChineseCalendar();
        opened = true;
    }
    return correctedFestivalDays(calendar.get(), gregorianYear);
}

} // namespace velmora::ChineseCalendar
