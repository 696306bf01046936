#include "poetry/ChineseTimeManager.h"
#include "poetry/PoemCalendar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace velmora;
namespace ctm = velmora::ChineseTimeManager;

namespace {
// An instant given by its UTC wall clock.
Date utc(int year, unsigned month, unsigned day, int hour, int minute = 0, int second = 0)
{
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
    return Date{date + hours{hour} + minutes{minute} + seconds{second}};
}

// An instant given by its wall clock in China (UTC+8 all year).
Date china(int year, unsigned month, unsigned day, int hour, int minute = 0)
{
    return utc(year, month, day, hour, minute) - std::chrono::hours{8};
}
} // namespace

TEST(ChineseTimeManager, DoubleHourOfEveryClockHourAndItsLastMinute)
{
    // Each double hour starts at an odd hour; 子时 spans midnight. 2017-03-10 is no festival.
    const char *const byHour[24] = {"子时", "丑时", "丑时", "寅时", "寅时", "卯时", "卯时", "辰时", "辰时", "巳时",
        "巳时", "午时", "午时", "未时", "未时", "申时", "申时", "酉时", "酉时", "戌时", "戌时", "亥时", "亥时", "子时"};
    for (int hour = 0; hour < 24; ++hour)
        for (const int minute : {0, 30, 59}) {
            SCOPED_TRACE(testing::Message() << hour << ":" << minute);
            EXPECT_EQ(ctm::shichenName(china(2017, 3, 10, hour, minute), "CN"), byHour[hour]);
        }
}

TEST(ChineseTimeManager, DescriptionsOfDoubleHoursAndFestivals)
{
    const struct {
        const char *name, *description;
    } cases[] = {
        {"子时", "灯火闌珊"}, {"丑时", "更深夜闌"}, {"寅时", "斗轉参横"}, {"卯时", "东方未明"},
        {"辰时", "晨光熹微"}, {"巳时", "日出三竿"}, {"午时", "当午日明"}, {"未时", "午后风和"},
        {"申时", "桑榆暮景"}, {"酉时", "华灯初上"}, {"戌时", "月白风清"}, {"亥时", "月明星稀"},
        {"元旦", "新的開始"}, {"除夕", "歲歲平安"}, {"元夕", "月下花灯"}, {"端午", "仲夏端阳"},
        {"七夕", "金风玉露"}, {"中秋", "千里婵娟"},
        {"", ""}, {"子時", ""}, {"子时 ", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ctm::shichenDescription(c.name), c.description) << c.name;
}

TEST(ChineseTimeManager, FestivalsFollowTheLocalDateOfEachRegion)
{
    const struct {
        Date instant;
        const char *region, *name;
    } cases[] = {
        // Already 2016-02-07 in Shanghai, still 2016-02-06 17:30 in Berlin.
        {utc(2016, 2, 6, 16, 30), "CN", "除夕"},
        {utc(2016, 2, 6, 16, 30), "DE", "酉时"},
        // Every year has its festivals: New Year's Day 2017 is 元旦 all day.
        {utc(2017, 1, 1, 2), "CN", "元旦"},
        {china(2017, 1, 2, 10), "CN", "巳时"},
        // 2026: the Mid-Autumn night in China; Berlin, six hours behind in summer time, is still in the
        // afternoon of the same day, then in the evening while China is already on the 26th.
        {china(2026, 9, 25, 21), "CN", "中秋"},
        {china(2026, 9, 25, 21), "DE", "中秋"},
        {china(2026, 9, 26, 1), "CN", "丑时"},
        {china(2026, 9, 26, 1), "DE", "中秋"},
        {china(2026, 9, 24, 23, 59), "CN", "子时"},
        {china(2026, 2, 16, 12), "CN", "除夕"},
        {china(2026, 2, 17, 0), "CN", "子时"},
        {china(2026, 3, 3, 20), "CN", "元夕"},
        {china(2026, 6, 19, 8), "CN", "端午"},
        {china(2026, 8, 19, 21), "CN", "七夕"},
        // Already 2026-02-16 in China, still the 15th in Berlin (winter time, seven hours behind).
        {utc(2026, 2, 15, 16, 30), "CN", "除夕"},
        {utc(2026, 2, 15, 16, 30), "DE", "酉时"},
        {china(2016, 1, 1, 0), "CN", "元旦"},
        {china(2016, 1, 1, 23, 59), "CN", "元旦"},
        {china(2016, 1, 2, 0), "CN", "子时"},
        {china(2015, 12, 31, 23, 59), "CN", "子时"},
        {china(2016, 2, 22, 12), "CN", "元夕"},
        {china(2016, 6, 9, 12), "CN", "端午"},
        {china(2016, 8, 9, 12), "CN", "七夕"},
        {china(2016, 9, 15, 12), "CN", "中秋"},
        // Berlin keeps summer time in September: 22:30Z is already 00:30 of the 16th there.
        {utc(2016, 9, 15, 20), "CN", "寅时"},
        {utc(2016, 9, 15, 20), "DE", "中秋"},
        {utc(2016, 9, 15, 22, 30), "DE", "子时"},
        {utc(2015, 12, 31, 23, 30), "DE", "元旦"},
        {utc(2015, 12, 31, 22, 59), "DE", "子时"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.region << " " << ctm::localDateTimeText(c.instant, c.region));
        EXPECT_EQ(ctm::shichenName(c.instant, c.region), c.name);
    }
    EXPECT_EQ(ctm::shichenDescription(ctm::shichenName(utc(2016, 2, 6, 16, 30), "CN")), "歲歲平安");
    EXPECT_EQ(ctm::shichenDescription(ctm::shichenName(utc(2017, 1, 1, 2), "CN")), "新的開始");
    EXPECT_EQ(ctm::shichenDescription(ctm::shichenName(china(2026, 9, 25, 21), "CN")), "千里婵娟");
}

TEST(ChineseTimeManager, BerlinDaylightSavingSwitchDays)
{
    const struct {
        Date instant;
        const char *local, *name;
        bool night;
    } cases[] = {
        // 2016-03-27: clocks jump from 02:00 CET to 03:00 CEST at 01:00Z.
        {utc(2016, 3, 27, 0, 59, 59), "2016-03-27 01:59:59 +0000", "丑时", true},
        {utc(2016, 3, 27, 1), "2016-03-27 03:00:00 +0000", "寅时", true},
        {utc(2016, 3, 27, 4), "2016-03-27 06:00:00 +0000", "卯时", false},
        {utc(2016, 3, 27, 14, 59), "2016-03-27 16:59:00 +0000", "申时", false},
        {utc(2016, 3, 27, 15), "2016-03-27 17:00:00 +0000", "酉时", true},
        // 2016-10-30: clocks fall back from 03:00 CEST to 02:00 CET at 01:00Z; 02:xx happens twice.
        {utc(2016, 10, 30, 0, 30), "2016-10-30 02:30:00 +0000", "丑时", true},
        {utc(2016, 10, 30, 1, 30), "2016-10-30 02:30:00 +0000", "丑时", true},
        {utc(2016, 10, 30, 2), "2016-10-30 03:00:00 +0000", "寅时", true},
        {utc(2016, 10, 30, 4, 59), "2016-10-30 05:59:00 +0000", "卯时", true},
        {utc(2016, 10, 30, 5), "2016-10-30 06:00:00 +0000", "卯时", false},
        {utc(2016, 10, 30, 16), "2016-10-30 17:00:00 +0000", "酉时", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.local);
        EXPECT_EQ(ctm::localDateTimeText(c.instant, "DE"), c.local);
        EXPECT_EQ(ctm::shichenName(c.instant, "DE"), c.name);
        EXPECT_EQ(ctm::isNight(c.instant, "DE"), c.night);
    }
}

TEST(ChineseTimeManager, NightRunsFromFiveInTheAfternoonToSixInTheMorning)
{
    const struct {
        int hour, minute;
        bool night;
    } cases[] = {
        {0, 0, true}, {5, 59, true}, {6, 0, false}, {12, 0, false}, {16, 59, false}, {17, 0, true}, {23, 59, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ctm::isNight(china(2016, 7, 1, c.hour, c.minute), "CN"), c.night) << c.hour << ":" << c.minute;
}

TEST(ChineseTimeManager, LocalDatePartsOfAnInstant)
{
    const struct {
        Date instant;
        const char *region, *text;
    } cases[] = {
        {utc(2016, 2, 6, 16, 30, 15), "CN", "2016-02-07 00:30:15 +0000"},
        {utc(2016, 2, 6, 16, 30, 15), "DE", "2016-02-06 17:30:15 +0000"},
        {utc(2016, 7, 1, 22, 0), "DE", "2016-07-02 00:00:00 +0000"},
        {utc(999, 1, 1, 0), "CN", "0999-01-01 08:05:43 +0000"}, // local mean time before standard zones
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ctm::localDateTimeText(c.instant, c.region), c.text);
        const std::string text = c.text;
        EXPECT_EQ(PoemManager::yearString(c.instant, c.region), text.substr(0, 4));
        EXPECT_EQ(PoemManager::monthString(c.instant, c.region), text.substr(5, 2));
        EXPECT_EQ(PoemManager::dayString(c.instant, c.region), text.substr(8, 2));
    }
    // Fractions of a second are dropped, never rounded up into the next second (or day).
    EXPECT_EQ(ctm::localDateTimeText(utc(2016, 12, 31, 15, 59, 59) + std::chrono::microseconds{999999}, "CN"),
        "2016-12-31 23:59:59 +0000");
    EXPECT_EQ(ctm::localDateTimeText(utc(1970, 1, 1, 0) - std::chrono::microseconds{1}, "CN"),
        "1970-01-01 07:59:59 +0000");
}

TEST(ChineseTimeManager, OtherRegionsUseTheDevicesZone)
{
    const auto *device = ctm::deviceTimeZone(std::getenv("TZ"));
    ASSERT_NE(device, nullptr);
    for (const char *region : {"", "US", "cn", "CN1", "de", "C", "中国"})
        EXPECT_EQ(ctm::timeZoneForRegion(region), device) << region;
    EXPECT_EQ(ctm::timeZoneForRegion("CN")->name(), "Asia/Shanghai");
    EXPECT_EQ(ctm::timeZoneForRegion("DE")->name(), "Europe/Berlin");

    // The test programs run with TZ=Asia/Shanghai, so a US city reads Shanghai time here.
    EXPECT_EQ(device->name(), "Asia/Shanghai");
    EXPECT_EQ(ctm::shichenName(utc(2016, 2, 6, 16, 30), "US"), "除夕");
    EXPECT_EQ(ctm::shichenName(utc(2016, 2, 6, 16, 30), ""), "除夕");
}

TEST(ChineseTimeManager, DeviceZoneFromTheTZValue)
{
    const auto *system = ctm::deviceTimeZone(nullptr);
    ASSERT_NE(system, nullptr);
    const struct {
        const char *tz;
        std::string zone; // empty: the system's zone
    } cases[] = {
        {"Europe/Berlin", "Europe/Berlin"},
        {":Europe/Berlin", "Europe/Berlin"},
        {":/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"},
        {"/usr/share/zoneinfo/America/New_York", "America/New_York"},
        {"UTC", "UTC"},
        {"", ""},
        {":", ""},
        {"Nowhere/Atlantis", ""},
        {"CST-8", ""}, // a POSIX rule, not a zone name
        {"../../etc/passwd", ""},
    };
    for (const auto &c : cases) {
        const auto *zone = ctm::deviceTimeZone(c.tz);
        ASSERT_NE(zone, nullptr) << c.tz;
        EXPECT_EQ(zone->name(), c.zone.empty() ? system->name() : c.zone) << c.tz;
    }
}

TEST(ChineseTimeManager, RegionCodeIsTheFirstTwoUTF16Units)
{
    const struct {
        const char *id, *region;
    } cases[] = {
        {"CN101010100", "CN"},
        {"DE2950159", "DE"},
        {"US", "US"},
        {"C", "C"},
        {"", ""},
        {"北京101", "北京"},
        {"é1x", "é1"},
        {"\U00020000X1", "\U00020000"}, // a surrogate pair is two units
        {"C\U00020000", "C"},            // half a pair cannot be written as UTF-8
    };
    for (const auto &c : cases)
        EXPECT_EQ(ctm::regionCodeForCityID(c.id), c.region) << c.id;
}
