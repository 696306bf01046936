#include "service/LocalTime.h"

#include <date/tz.h>

#include <cstdio>

namespace velmora::service {

namespace {

const date::time_zone *zoneNamed(const char *name)
{
    try {
        return date::locate_zone(name);
    } catch (const std::exception &) {
        return nullptr;
    }
}

const date::time_zone *zoneForRegion(std::string_view regionCode)
{
    // Looked up once; the zone database does not change while the service runs.
    static const date::time_zone *const shanghai = zoneNamed("Asia/Shanghai");
    static const date::time_zone *const berlin = zoneNamed("Europe/Berlin");
    if (regionCode == "CN")
        return shanghai;
    if (regionCode == "DE")
        return berlin;
    return nullptr;
}

bool takeDigits(std::string_view &text, std::size_t count, int &value)
{
    if (text.size() < count)
        return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    text.remove_prefix(count);
    return true;
}

bool takeChar(std::string_view &text, char c)
{
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

} // namespace

LocalReading localReading(Date instant, std::string_view regionCode)
{
    const auto seconds = std::chrono::floor<std::chrono::seconds>(instant);
    date::local_seconds local;
    if (const date::time_zone *zone = zoneForRegion(regionCode))
        local = zone->to_local(seconds);
    else if (regionCode == "CN")
        local = date::local_seconds(seconds.time_since_epoch() + std::chrono::hours(8));
    else
        local = date::local_seconds(seconds.time_since_epoch());
    LocalReading reading;
    reading.day = date::floor<date::days>(local);
    const auto sinceMidnight = local - reading.day;
    reading.hour = static_cast<int>(std::chrono::duration_cast<std::chrono::hours>(sinceMidnight).count());
    reading.minute = static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(sinceMidnight).count() % 60);
    return reading;
}

std::string dateText(date::local_days day)
{
    const date::year_month_day ymd(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return text;
}

std::string dateTimeText(date::local_days day, int hour, int minute)
{
    char time[16];
    std::snprintf(time, sizeof time, " %02d:%02d", hour % 100, minute % 100);
    return dateText(day) + time;
}

int dayOfYear(date::local_days day)
{
    const date::year_month_day ymd(day);
    const date::local_days first(ymd.year() / date::January / 1);
    return static_cast<int>((day - first).count()) + 1;
}

std::optional<Date> parseInstant(std::string_view text)
{
    int year = 0, month = 0, dayOfMonth = 0, hour = 0, minute = 0, second = 0;
    if (!takeDigits(text, 4, year) || !takeChar(text, '-') || !takeDigits(text, 2, month) || !takeChar(text, '-')
        || !takeDigits(text, 2, dayOfMonth))
        return std::nullopt;
    if (!takeChar(text, 'T') && !takeChar(text, ' '))
        return std::nullopt;
    if (!takeDigits(text, 2, hour) || !takeChar(text, ':') || !takeDigits(text, 2, minute))
        return std::nullopt;
    std::chrono::microseconds fraction{0};
    if (takeChar(text, ':')) {
        if (!takeDigits(text, 2, second))
            return std::nullopt;
        if (takeChar(text, '.') || takeChar(text, ',')) {
            long long scale = 100000;
            bool any = false;
            while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
                fraction += std::chrono::microseconds((text.front() - '0') * scale);
                scale /= 10;
                text.remove_prefix(1);
                any = true;
            }
            if (!any)
                return std::nullopt;
        }
    }
    int offsetMinutes = 0;
    if (takeChar(text, 'Z') || takeChar(text, 'z')) {
        offsetMinutes = 0;
    } else if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        const int sign = text.front() == '-' ? -1 : 1;
        text.remove_prefix(1);
        int offsetHours = 0, offsetMins = 0;
        if (!takeDigits(text, 2, offsetHours))
            return std::nullopt;
        takeChar(text, ':');
        if (!takeDigits(text, 2, offsetMins) || offsetHours > 23 || offsetMins > 59)
            return std::nullopt;
        offsetMinutes = sign * (offsetHours * 60 + offsetMins);
    } else {
        return std::nullopt;
    }
    if (!text.empty())
        return std::nullopt;
    const date::year_month_day ymd{date::year(year), date::month(static_cast<unsigned>(month)),
                                   date::day(static_cast<unsigned>(dayOfMonth))};
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    const auto local = date::sys_days(ymd) + std::chrono::hours(hour) + std::chrono::minutes(minute)
                       + std::chrono::seconds(second);
    return Date(local - std::chrono::minutes(offsetMinutes)) + fraction;
}

} // namespace velmora::service
