// The card as a status bar line: what --print and --json write for each state of the card.
#include "widget/StatusLine.h"

#include "core/SettingsKeys.h"
#include "platform/fake/FakePlatform.h"
#include "platform/fake/FakeWidgetHost.h"
#include "tests/support/TempDir.h"
#include "widget/PoemPictures.h"

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

std::string okAnswer(const std::string &tmp, const std::string &code, const std::string &min, const std::string &max)
{
    return R"({"HeWeather data service 3.0":[{"status":"ok","now":{"tmp":")" + tmp + R"(","cond":{"code":")" + code
        + R"("}},"daily_forecast":[{"tmp":{"min":")" + min + R"(","max":")" + max + R"("}}]}]})";
}

std::string across(const std::string &vertical)
{
    std::string line;
    for (const char c : vertical)
        if (c != '\n')
            line += c;
    return line;
}

struct StatusLineTest : ::testing::Test {
    test::TempDir home;
    fake::FakePlatform fakes{home.path()};
    fake::FakeWidgetHost host;
    std::unique_ptr<TodayViewController> card;

    SettingsStore &suite() { return *fakes.settings.suite(keys::suiteName); }
    void chooseCity(const std::string &id, const std::string &name)
    {
        suite().setString(keys::displayCityID, id);
        suite().setString(keys::displayCityName, name);
    }
    // The card comes into view once and every queued answer arrives.
    StatusLine::Status show()
    {
        card = std::make_unique<TodayViewController>(fakes.platform, host);
        card->viewDidLoad();
        card->viewWillAppear();
        fakes.runLoop.runPending();
        return StatusLine::of(*card);
    }
};

TEST_F(StatusLineTest, FetchedWeatherGivesTextIconAndClass)
{
    struct Case {
        const char *tmp, *code, *min, *max;
        const char *text, *alt, *cssClass;
    };
    const Case cases[] = {
        {"18", "101", "12", "25", "北京 18° 12°/25°", "DuoYunLabel", "cloudy"},
        {"-3", "400", "-8", "0", "北京 -3° -8°/0°", "XiaoXueLabel", "snow"},
        {"27", "302", "22", "31", "北京 27° 22°/31°", "LeiZhenYuLabel", "storm"},
        {"15", "305", "11", "17", "北京 15° 11°/17°", "XiaoYuLabel", "rain"},
        {"1", "404", "-2", "3", "北京 1° -2°/3°", "YuJiaXueLabel", "sleet"},
        {"10", "501", "8", "14", "北京 10° 8°/14°", "WuLabel", "fog"},
        {"9", "502", "3", "11", "北京 9° 3°/11°", "MaiLabel", "haze"},
        {"20", "507", "12", "24", "北京 20° 12°/24°", "ShaChenBaoLabel", "dust"},
        {"5", "104", "2", "7", "北京 5° 2°/7°", "YinLabel", "overcast"},
        // An unknown code shows the sun icon, and the bar says what the card shows.
        {"12", "999", "8", "15", "北京 12° 8°/15°", "QingLabel", "sunny"},
        {"12", "505", "8", "15", "北京 12° 8°/15°", "QingLabel", "sunny"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        fakes.settings.suite(keys::suiteName)->removeValue(keys::refreshTime);
        chooseCity("CN101010100", "北京");
        fakes.http.deliver(okAnswer(c.tmp, c.code, c.min, c.max));
        const auto status = show();
        EXPECT_TRUE(status.hasWeather);
        EXPECT_EQ(status.text, c.text);
        EXPECT_EQ(status.alt, c.alt);
        EXPECT_EQ(status.cssClass, c.cssClass);
        EXPECT_EQ(StatusLine::printLine(status), std::string(c.text) + "\n");
    }
}

TEST_F(StatusLineTest, TooltipCarriesTheCoupletOfThePoemPictureShown)
{
    chooseCity("CN101010100", "北京");
    fakes.http.deliver(okAnswer("25", "101", "19", "30"));
    fakes.random.queue(6); // the seventh picture
    const auto status = show();
    ASSERT_EQ(card->poemImageView.imageName(), "SunnySummerPoem7");
    const auto couplet = PoemPictures::coupletForPicture("SunnySummerPoem7");
    ASSERT_TRUE(couplet);
    EXPECT_EQ(status.tooltip, "北京 25° 19°/30°\n" + across(couplet->first) + "\n" + across(couplet->second));
}

TEST_F(StatusLineTest, CachedAndFetchedWeatherReadTheSame)
{
    chooseCity("CN101020100", "上海");
    fakes.http.deliver(okAnswer("18", "101", "12", "25"));
    const auto fetched = show();
    ASSERT_EQ(fakes.http.requests.size(), 1u);

    fakes.clock.advance(600s);
    const auto cached = show(); // a new process within the cache's lifetime
    EXPECT_EQ(fakes.http.requests.size(), 1u);
    EXPECT_EQ(cached.text, fetched.text);
    EXPECT_EQ(cached.alt, fetched.alt);
    EXPECT_EQ(cached.cssClass, fetched.cssClass);
    EXPECT_TRUE(cached.hasWeather);
}

TEST_F(StatusLineTest, WithoutWeatherTheLineSaysSoAndIsNotSuccess)
{
    // No widget city at all.
    auto status = show();
    EXPECT_FALSE(status.hasWeather);
    EXPECT_EQ(status.text, "请在主程序设置中添加挂件显示城市");
    EXPECT_EQ(status.cssClass, "nocity");
    EXPECT_EQ(status.alt, "");

    // A city, but the service cannot be reached, or answers without weather.
    for (const char *answer : {"", R"({"HeWeather data service 3.0":[{"status":"unknown city"}]})"}) {
        SCOPED_TRACE(answer);
        chooseCity("CN101010100", "北京");
        if (*answer)
            fakes.http.deliver(answer);
        else
            fakes.http.fail();
        status = show();
        EXPECT_FALSE(status.hasWeather);
        EXPECT_EQ(status.text, "北京 -- -/-");
        EXPECT_EQ(status.cssClass, "unavailable");
        EXPECT_EQ(status.tooltip, "北京 -- -/-");
    }
}

TEST_F(StatusLineTest, OutsideTextCannotBreakTheLineOrTheBarsTags)
{
    struct Case {
        std::string name;
        std::string text; // what --print writes, without its line feed
    };
    const Case cases[] = {
        {"北\n京", "北 京 18° 12°/25°"},              // a second line would be read as i3blocks' short text
        {"北京\r\n#FF0000", "北京  #FF0000 18° 12°/25°"}, // … and a third as its colour
        {"a%{A1:rm -rf ~:}b%{A}", "a％{A1:rm -rf ~:}b％{A} 18° 12°/25°"}, // polybar's click actions
        {std::string("\xFF\xFE", 2), "\xEF\xBF\xBD\xEF\xBF\xBD 18° 12°/25°"},  // not UTF-8
        {std::string("\xE5\x8C", 2), "\xEF\xBF\xBD\xEF\xBF\xBD 18° 12°/25°"},  // a cut character
        {std::string("\xC0\xAF", 2), "\xEF\xBF\xBD\xEF\xBF\xBD 18° 12°/25°"},  // an overlong "/"
        {"北京\xE2\x80\xA8", "北京  18° 12°/25°"},          // U+2028
        {"北京\xC2\x85", "北京  18° 12°/25°"},              // NEL
        {"\xE2\x80\xAE京北\xE2\x81\xA6", "京北 18° 12°/25°"}, // a right-to-left override, an isolate: removed
        {"\x1b]52;c;eA==\x07京", " ]52;c;eA== 京 18° 12°/25°"},     // OSC 52 writing the clipboard
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        fakes.settings.suite(keys::suiteName)->removeValue(keys::refreshTime);
        chooseCity("CN101010100", c.name);
        fakes.http.deliver(okAnswer("18", "101", "12", "25"));
        const auto status = show();
        EXPECT_EQ(StatusLine::printLine(status), c.text + "\n");
        const auto json = StatusLine::jsonLine(status);
        EXPECT_EQ(json.find('\n'), json.size() - 1);
        EXPECT_TRUE(JsonValue::parse(json)) << json;
    }
}

TEST_F(StatusLineTest, JsonFieldsAreEscapedForJsonAndForPangoMarkup)
{
    chooseCity("CN101010100", "<b>\"京\"</b> & \\");
    fakes.http.deliver(okAnswer("18", "101", "12", "25"));
    const auto json = StatusLine::jsonLine(show());
    const auto parsed = JsonValue::parse(json);
    ASSERT_TRUE(parsed) << json;
    EXPECT_EQ(parsed->string("text"), "&lt;b&gt;&quot;京&quot;&lt;/b&gt; &amp; \\ 18° 12°/25°");
    EXPECT_EQ(parsed->string("class"), "cloudy");
    EXPECT_EQ(parsed->string("alt"), "DuoYunLabel");
    const auto tooltip = parsed->string("tooltip");
    ASSERT_TRUE(tooltip);
    EXPECT_TRUE(tooltip->starts_with("&lt;b&gt;&quot;京&quot;&lt;/b&gt; &amp; \\ 18° 12°/25°\n"));
    EXPECT_EQ(std::count(tooltip->begin(), tooltip->end(), '\n'), 2);
}

TEST(StatusLineDegrees, OnlyWholeNumbersGetTheDegreeSign)
{
    const std::pair<const char *, const char *> cases[] = {
        {"18", "18°"}, {"-3", "-3°"}, {"0", "0°"}, {"+4", "+4°"}, {"--", "--"}, {"", ""}, {"-", "-"},
        {"18.5", "18.5"}, {"18C", "18C"}, {"N/A", "N/A"},
    };
    for (const auto &[temperature, shown] : cases)
        EXPECT_EQ(StatusLine::degrees(temperature), shown) << temperature;
}

TEST(StatusLineDegrees, TodaysRangeGetsTheSignOnEachSideThatIsAWholeNumber)
{
    const std::pair<const char *, const char *> cases[] = {
        {"-11/1", "-11°/1°"}, {"12/25", "12°/25°"}, {"0/0", "0°/0°"},
        {"-/-", "-/-"},     // the placeholder before any weather
        {"12/", "12°/"},    // an answer without a maximum
        {"/25", "/25°"},
        {"", ""}, {"18", "18°"}, {"1/2/3", "1°/2/3"},
    };
    for (const auto &[range, shown] : cases)
        EXPECT_EQ(StatusLine::degreeRange(range), shown) << range;
}

} // namespace
