// One zone read from its own file: the same offsets as the whole zone database gives, the rule at the
// end of a file for the years after its last listed change, and names and bytes that are no zone.
#include "poetry/TimeZone.h"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace velmora;
using namespace std::chrono;

namespace {

sys_seconds utc(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0)
{
    return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

// A version 2 zone file: the 64-bit part holds the changes (UTC seconds, type index), the types
// (offset, daylight) and the closing rule; the 32-bit part is left empty, as readers skip it.
std::string zoneFile(const std::vector<std::pair<std::int64_t, unsigned char>> &changes,
                     const std::vector<std::pair<std::int32_t, bool>> &types, const std::string &rule)
{
    std::string out;
    const auto put32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((v >> shift) & 0xff);
    };
    const auto put64 = [&](std::uint64_t v) {
        for (int shift = 56; shift >= 0; shift -= 8)
            out += static_cast<char>((v >> shift) & 0xff);
    };
    const auto header = [&](std::uint32_t times, std::uint32_t typeCount, std::uint32_t chars) {
        out += "TZif2";
        out += std::string(15, '\0');
        for (std::uint32_t count : {0u, 0u, 0u, times, typeCount, chars})
            put32(count);
    };
    header(0, 1, 1);
    out += std::string(6, '\0') + std::string(1, '\0');
    header(static_cast<std::uint32_t>(changes.size()), static_cast<std::uint32_t>(types.size()), 1);
    for (const auto &change : changes)
        put64(static_cast<std::uint64_t>(change.first));
    for (const auto &change : changes)
        out += static_cast<char>(change.second);
    for (const auto &type : types) {
        put32(static_cast<std::uint32_t>(type.first));
        out += static_cast<char>(type.second ? 1 : 0);
        out += '\0';
    }
    out += '\0';
    return out + "\n" + rule + "\n";
}

std::string systemFile(const std::string &name)
{
    std::ifstream in(std::string(TimeZone::systemFolder) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

TEST(TimeZone, GivesTheOffsetsOfTheWholeDatabase)
{
    // Zones east and west, north and south, with half and quarter hours, and no changes at all.
    for (const char *name : {"Asia/Shanghai", "Europe/Berlin", "America/New_York", "Australia/Sydney", "Asia/Kolkata",
                             "Pacific/Chatham", "America/Sao_Paulo", "Europe/Dublin", "UTC"}) {
        const auto zone = TimeZone::named(name);
        ASSERT_TRUE(zone) << name;
        EXPECT_EQ(zone->name(), name);
        const auto *reference = date::locate_zone(name);
        // Every five days, and a second either side of every change, from 1850 to 2037.
        for (auto t = utc(1850, 1, 1); t < utc(2037, 12, 31); t += days{5}) {
            const auto info = reference->get_info(t);
            ASSERT_EQ(zone->offset(t), info.offset) << name << " " << date::format("%F %T", t);
            for (const auto edge : {info.begin - seconds{1}, info.begin, info.end - seconds{1}}) {
                if (edge > utc(1800, 1, 1) && edge < utc(2037, 12, 31)) {
                    ASSERT_EQ(zone->offset(edge), reference->get_info(edge).offset)
                        << name << " " << date::format("%F %T", edge);
                }
            }
        }
    }
}

TEST(TimeZone, TheClosingRuleGovernsAfterTheLastChange)
{
    // Files written without the far future's changes: the rule alone gives today's summer time.
    const struct {
        const char *rule;
        std::int32_t standard;
        std::vector<std::pair<sys_seconds, std::int32_t>> expected;
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", 3600,
         {{utc(2030, 1, 15), 3600}, {utc(2030, 7, 1), 7200},
          // Last Sundays of March and October 2030: 02:00 standard and 03:00 summer time, both 01:00 UTC.
          {utc(2030, 3, 31, 0, 59, 59), 3600}, {utc(2030, 3, 31, 1), 7200},
          {utc(2030, 10, 27, 0, 59, 59), 7200}, {utc(2030, 10, 27, 1), 3600}}},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 36000, // southern summer spans new year
         {{utc(2030, 1, 15), 39600}, {utc(2030, 7, 1), 36000}, {utc(2030, 12, 31, 23), 39600}}},
        {"EST5EDT,M3.2.0,M11.1.0", -18000, // second Sunday of March: 2030-03-10, 07:00 UTC
         {{utc(2030, 3, 10, 6, 59, 59), -18000}, {utc(2030, 3, 10, 7), -14400}, {utc(2030, 11, 3, 6), -18000}}},
        {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", -10800, // changes at negative hours (Greenland)
         {{utc(2030, 1, 15), -10800}, {utc(2030, 7, 1), -7200}}},
        {"IST-1GMT0,M10.5.0,M3.5.0/1", 3600, // Ireland: winter is the "daylight" time, an hour back
         {{utc(2030, 1, 15), 0}, {utc(2030, 7, 1), 3600}}},
        {"XXX3YYY,J60/0,J300/0", -10800, // J60 is 1 March, leap year or not
         {{utc(2028, 2, 29, 12), -10800}, {utc(2028, 3, 1, 12), -7200}, {utc(2029, 3, 1, 12), -7200}}},
        {"<+08>-8", 28800, {{utc(2030, 7, 1), 28800}, {utc(9999, 1, 1), 28800}}},
    };
    for (const auto &c : cases) {
        // One change in 1990, after which the rule takes over.
        const auto zone = TimeZone::fromBytes("Test/Zone", zoneFile({{631152000, 1}}, {{0, false}, {c.standard, false}}, c.rule));
        ASSERT_TRUE(zone) << c.rule;
        EXPECT_EQ(zone->offset(utc(1980, 1, 1)), seconds{0}) << c.rule;
        for (const auto &[instant, offset] : c.expected)
            EXPECT_EQ(zone->offset(instant), seconds{offset}) << c.rule << " " << date::format("%F %T", instant);
    }
}

TEST(TimeZone, ReadsNoFileOutsideTheDatabaseAndNothingThatIsNoZone)
{
    for (const char *name : {"", "../../etc/passwd", "/etc/localtime", "Europe/../Asia/Shanghai", "./UTC", ".hidden",
                             "Europe//Berlin", "Europe/Berlin/", "right/Europe/Berlin", "posix/Europe/Berlin", "posixrules",
                             "Factory", "Nowhere/Atlantis", "Europe", "zone.tab", "Europe/Berlin\n", "CST-8"})
        EXPECT_FALSE(TimeZone::named(name)) << name;
    EXPECT_TRUE(TimeZone::named("Etc/GMT+5"));
    EXPECT_EQ(TimeZone::named("Etc/GMT+5")->offset(utc(2020, 1, 1)), hours{-5});

    // Damaged files: no zone, never a read past the end.
    const std::string berlin = systemFile("Europe/Berlin");
    ASSERT_GT(berlin.size(), 100u);
    for (std::size_t size = 0; size + 1 < berlin.size(); ++size)
        if (const auto zone = TimeZone::fromBytes("x", std::string_view(berlin).substr(0, size))) {
            (void)zone->offset(utc(2020, 1, 1));
        }
    std::string badMagic = berlin;
    badMagic[0] = 'X';
    EXPECT_FALSE(TimeZone::fromBytes("x", badMagic));
    // A change pointing at a type that is not there.
    EXPECT_FALSE(TimeZone::fromBytes("x", zoneFile({{0, 5}}, {{0, false}}, "")));
    // Changes out of order.
    EXPECT_FALSE(TimeZone::fromBytes("x", zoneFile({{100, 0}, {50, 0}}, {{0, false}}, "")));
}

TEST(TimeZone, RulesThatCannotBeReadLeaveTheLastChangeInForce)
{
    for (const char *rule : {"", "CET", "CET-1CEST", "CET-1CEST,M13.5.0,M10.5.0", "CET-1CEST,M3.6.0,M10.5.0",
                             "CET-1CEST,M3.5.7,M10.5.0", "CET-1CEST,J0,J100", "CET-1CEST,M3.5.0", "XX-1", "CET-1CEST,M3.5.0,M10.5.0x",
                             "CET-200"}) {
        EXPECT_FALSE(TimeZone::Rule::parse(rule)) << rule;
        const auto zone = TimeZone::fromBytes("x", zoneFile({{0, 1}}, {{0, false}, {3600, false}}, rule));
        ASSERT_TRUE(zone) << rule;
        EXPECT_EQ(zone->offset(utc(2030, 7, 1)), hours{1}) << rule;
    }
}
