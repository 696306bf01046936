// The terminal's text helpers: column widths of Chinese text, JSON strings and instants from --at.
#include "cli/Text.h"

#include "platform/Json.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::cli;
using namespace std::chrono;

TEST(CliTextTest, WidthsCountWideCharactersTwice)
{
    const std::pair<std::string_view, int> cases[] = {
        {"", 0},
        {"abc", 3},
        {"北京", 4},
        {"朝阳・北京", 10}, // "・" U+30FB is wide too
        {"-9 - 3 度", 9},
        {"２３", 4},         // full-width digits
        {"23°", 3},
        {"e\xCC\x81", 1},    // e and a combining accent
        {"\xFF\xFE", 2},     // not UTF-8: a column a byte
        {"\xE5\x8C", 2},     // a character cut short
    };
    for (const auto &[text, width] : cases)
        EXPECT_EQ(displayWidth(text), width) << text;
}

TEST(CliTextTest, FittingAndPaddingNeverSplitACharacter)
{
    EXPECT_EQ(fitWidth("北京市", 5), "北京");
    EXPECT_EQ(fitWidth("北京市", 6), "北京市");
    EXPECT_EQ(fitWidth("ab北", 3), "ab");
    EXPECT_EQ(padRight("北京", 6), "北京  ");
    EXPECT_EQ(padRight("北京市", 4), "北京市");
    EXPECT_EQ(splitLines("白\n雪\n"), (std::vector<std::string>{"白", "雪"}));
    EXPECT_EQ(splitLines("白\n\n雪"), (std::vector<std::string>{"白", "", "雪"}));
    EXPECT_TRUE(splitLines("").empty());
}

TEST(CliTextTest, JsonStringsAlwaysParseBackToTheirText)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"北京", "北京"},
        {"白\n雪", "白\n雪"},
        {"say \"hi\" \\ now", "say \"hi\" \\ now"},
        {std::string_view("a\0b\x1f", 4), std::string_view("a\0b\x1f", 4)},
        {"\xFF", "\xEF\xBF\xBD"}, // invalid UTF-8 becomes U+FFFD
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // an encoded surrogate is not UTF-8
    };
    for (const auto &[text, expected] : cases) {
        const auto value = JsonValue::parse(jsonString(text));
        ASSERT_TRUE(value) << jsonString(text);
        EXPECT_EQ(value->string(), expected);
    }
    EXPECT_EQ(jsonNumber(1.0), "1");
    EXPECT_EQ(jsonNumber(0.25), "0.25");
    EXPECT_EQ(jsonNumber(std::numeric_limits<double>::infinity()), "null");
}

// JSON on a terminal must not drive it either: every control a terminal obeys goes out escaped, and
// the string still reads back exactly.
TEST(CliTextTest, JsonStringsCarryNoRawTerminalControls)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"\x1b]52;c;eA==\x07", R"("\u001b]52;c;eA==\u0007")"},
        {"a\x7f" "b", R"("a\u007fb")"},
        {"\xC2\x9B" "2J", R"("\u009b2J")"},
        {"\xE2\x80\xAE" "exe.txt", R"("\u202eexe.txt")"},
        {"\xE2\x81\xA6" "x\xE2\x81\xA9", R"("\u2066x\u2069")"},
        {"\xE2\x80\xA8", R"("\u2028")"},
        {"北京・\xC2\xA0", "\"北京・\xC2\xA0\""}, // no-break space is text
    };
    for (const auto &[text, json] : cases) {
        EXPECT_EQ(jsonString(text), json);
        const auto value = JsonValue::parse(jsonString(text));
        ASSERT_TRUE(value);
        EXPECT_EQ(value->string(), text);
    }
}

TEST(CliTextTest, InstantsNeedAnOffset)
{
    const auto at = [](int y, unsigned m, unsigned d, int h, int mi, int s) {
        return sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(mi) + seconds(s);
    };
    const std::pair<std::string_view, std::optional<sys_time<microseconds>>> cases[] = {
        {"2016-09-15T20:00:00+08:00", at(2016, 9, 15, 12, 0, 0)},
        {"2016-09-15T12:00:00Z", at(2016, 9, 15, 12, 0, 0)},
        {"2016-09-15T20:00+08:00", at(2016, 9, 15, 12, 0, 0)},
        {"2016-09-15T20:00:00+0800", at(2016, 9, 15, 12, 0, 0)},
        {"2016-09-15t12:00:00z", at(2016, 9, 15, 12, 0, 0)},
        {"2016-01-01T00:30:00+01:00", at(2015, 12, 31, 23, 30, 0)},
        {"2016-03-27T02:30:00-05:30", at(2016, 3, 27, 8, 0, 0)},
        {"2016-09-15T12:00:00.5Z", at(2016, 9, 15, 12, 0, 0) + milliseconds(500)},
        {"2016-02-29T00:00:00Z", at(2016, 2, 29, 0, 0, 0)},
        {"2016-09-15T12:00:00", std::nullopt},      // local time: which zone?
        {"2016-09-15", std::nullopt},
        {"2015-02-29T00:00:00Z", std::nullopt},     // no such day
        {"2016-09-15T24:00:00Z", std::nullopt},
        {"2016-09-15T12:60:00Z", std::nullopt},
        {"2016-09-15T12:00:00+24:00", std::nullopt},
        {"2016-09-15T12:00:00Z trailing", std::nullopt},
        {"2016-09-15T12:00:00.Z", std::nullopt},
        {"tomorrow", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(parseInstant(text), expected) << text;
}
