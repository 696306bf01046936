#include "poetry/ChineseTimeManager.h"

#include "platform/Utf8.h"
#include "poetry/PoemCalendar.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

namespace velmora::ChineseTimeManager {
namespace {

struct DoubleHour {
    std::string_view name;
    std::string_view description;
    int firstHour; // each double hour is this clock hour and the next one
};

// 子时 starts the day at 23:00 of the evening before.
constexpr std::array<DoubleHour, 12> doubleHours{{
    {"子时", "灯火闌珊", 23},
    {"丑时", "更深夜闌", 1},
    {"寅时", "斗轉参横", 3},
    {"卯时", "东方未明", 5},
    {"辰时", "晨光熹微", 7},
    {"巳时", "日出三竿", 9},
    {"午时", "当午日明", 11},
    {"未时", "午后风和", 13},
    {"申时", "桑榆暮景", 15},
    {"酉时", "华灯初上", 17},
    {"戌时", "月白风清", 19},
    {"亥时", "月明星稀", 21},
}};

using FestivalTest = bool (*)(std::string_view, std::string_view, std::string_view);

struct Festival {
    std::string_view name;
    std::string_view description;
    FestivalTest test;
};

// Tried in this order; the first match names the day.
constexpr std::array<Festival, 6> festivals{{
    {"元旦", "新的開始", PoemManager::isYuandan},
    {"除夕", "歲歲平安", PoemManager::isChuxi},
    {"元夕", "月下花灯", PoemManager::isYuanxi},
    {"端午", "仲夏端阳", PoemManager::isDuanwu},
    {"七夕", "金风玉露", PoemManager::isQixi},
    {"中秋", "千里婵娟", PoemManager::isZhongqiu},
}};

// Zones by name, each file read once: the pointers handed out stay valid for the whole run, and a
// name that names no zone is remembered as such.
const TimeZone *zoneNamed(std::string_view name)
{
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<const TimeZone>, std::less<>> zones;
    const std::lock_guard guard(lock);
    if (const auto it = zones.find(name); it != zones.end())
        return it->second.get();
    auto zone = TimeZone::named(name);
    auto &slot = zones[std::string(name)];
    if (zone)
        slot = std::make_unique<const TimeZone>(std::move(*zone));
    return slot.get();
}

// The system's zone: the name /etc/localtime links to, else the first line of /etc/timezone.
const TimeZone *systemZone()
{
    std::error_code unreadable;
    const std::string target = std::filesystem::read_symlink("/etc/localtime", unreadable).string();
    if (const auto at = target.rfind("zoneinfo/"); !unreadable && at != std::string::npos)
        if (const auto *zone = zoneNamed(std::string_view(target).substr(at + 9)))
            return zone;
    std::ifstream file("/etc/timezone");
    std::string line;
    if (file && std::getline(file, line))
        if (const auto *zone = zoneNamed(line))
            return zone;
    return nullptr;
}

// Hours 0-23 from characters 11-12 of the local text; -1 when they are not digits.
int localHour(const std::string &text)
{
    if (text.size() < 13)
        return -1;
    const char tens = text[11], units = text[12];
    if (tens < '0' || tens > '9' || units < '0' || units > '9')
        return -1;
    return (tens - '0') * 10 + (units - '0');
}

} // namespace

const TimeZone *deviceTimeZone(const char *tzValue)
{
    if (tzValue != nullptr) {
        std::string_view name = tzValue;
        if (name.starts_with(':'))
            name.remove_prefix(1);
        // TZ=:/usr/share/zoneinfo/Europe/Berlin names the zone by its file.
        if (const auto at = name.rfind("zoneinfo/"); name.starts_with('/') && at != std::string_view::npos)
            name.remove_prefix(at + 9);
        if (!name.empty())
            if (const auto *zone = zoneNamed(name))
                return zone;
    }
    if (const auto *zone = systemZone())
        return zone;
    return zoneNamed("Etc/UTC");
}

const TimeZone *timeZoneForRegion(std::string_view regionCode)
{
    // Each looked up once, when first asked for: the zone database does not change while we run.
    if (regionCode == "CN") {
        static const TimeZone *const shanghai = zoneNamed("Asia/Shanghai");
        return shanghai;
    }
    if (regionCode == "DE") {
        static const TimeZone *const berlin = zoneNamed("Europe/Berlin");
        return berlin;
    }
    static const TimeZone *const device = deviceTimeZone(std::getenv("TZ"));
    return device;
}

std::chrono::seconds utcOffset(Date instant, std::string_view regionCode)
{
    const auto *zone = timeZoneForRegion(regionCode);
    if (zone == nullptr)
        return std::chrono::seconds{0};
    return zone->offset(std::chrono::floor<std::chrono::seconds>(instant));
}

std::string localDateTimeText(Date instant, std::string_view regionCode)
{
    using namespace std::chrono;
    const auto local = floor<seconds>(instant) + utcOffset(instant, regionCode);
    const auto day = floor<days>(local);
    const date::year_month_day ymd{day};
    const hh_mm_ss time{local - day};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d +0000", static_cast<int>(ymd.year()),
        static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(time.hours().count()),
        static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
    return text;
}

std::string shichenName(Date instant, std::string_view regionCode)
{
    const auto text = localDateTimeText(instant, regionCode);
    const std::string_view view = text;
    const auto year = view.substr(0, 4), month = view.substr(5, 2), day = view.substr(8, 2);
    for (const auto &festival : festivals)
        if (festival.test(year, month, day))
            return std::string(festival.name);
    const int hour = localHour(text);
    for (const auto &row : doubleHours)
        if (hour == row.firstHour || hour == (row.firstHour + 1) % 24)
            return std::string(row.name);
    return {};
}

std::string shichenDescription(std::string_view name)
{
    for (const auto &row : doubleHours)
        if (row.name == name)
            return std::string(row.description);
    for (const auto &festival : festivals)
        if (festival.name == name)
            return std::string(festival.description);
    return {};
}

bool isNight(Date instant, std::string_view regionCode)
{
    const int hour = localHour(localDateTimeText(instant, regionCode));
    // Day runs from 06:00 to 16:59; an unreadable hour (-1) counts as night.
    return hour < 6 || hour >= 17;
}

std::string regionCodeForCityID(std::string_view cityID)
{
    // Count UTF-16 units while walking UTF-8: four-byte sequences are surrogate pairs (two units).
    std::size_t end = 0;
    int units = 0;
    while (end < cityID.size() && units < 2) {
        const std::size_t length = utf8::characterLength(cityID, end);
        const int width = length == 4 ? 2 : 1;
        // Half a surrogate pair cannot be written in UTF-8: stop before it.
        if (units + width > 2)
            break;
        end += length;
        units += width;
    }
    return std::string(cityID.substr(0, end));
}

} // namespace velmora::ChineseTimeManager
