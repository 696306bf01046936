#include "poetry/PoemChoice.h"

#include "poetry/PoemCalendar.h"

#include "core/DataModel.h"
#include "core/SettingsKeys.h"
#include "platform/fake/FakePlatform.h"
#include "platform/fake/FakeRandom.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <numeric>
#include <string>
#include <vector>

using namespace velmora;
using PoemManager::coupletsForKind;

namespace {

constexpr int fog = -1;
constexpr int sandDust = -2;

const CoupletTable &table(int kind)
{
    if (kind == fog)
        return PoemManager::fogCouplets();
    if (kind == sandDust)
        return PoemManager::sandDustCouplets();
    return coupletsForKind(kind);
}

// An instant given as a wall-clock time in China (UTC+8 all year).
Date china(int year, unsigned month, unsigned day, int hour = 12, int minute = 0, int second = 0)
{
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
    return Date{date + hours{hour - 8} + minutes{minute} + seconds{second}};
}

Weather weather(std::string tempNow, std::string weatherNow)
{
    return Weather(std::move(tempNow), std::move(weatherNow), "", "", "", "", "", "", Date{});
}

std::vector<std::int64_t> allKinds()
{
    std::vector<std::int64_t> kinds(17);
    std::iota(kinds.begin(), kinds.end(), 0);
    return kinds;
}

} // namespace

TEST(PoemChoice, TableByTemperatureConditionAndMonth)
{
    const Date march = china(2017, 3, 10), june = china(2017, 6, 20), july = china(2017, 7, 20),
               november = china(2017, 11, 5), december = china(2017, 12, 20);
    const struct {
        const char *tempNow, *condition;
        Date date;
        int expected;
    } cases[] = {
        // T ≤ 9
        {"9", "晴", march, 7},
        {"9", "晴", november, 7},
        {"-3", "小雨", march, 1},
        {"-3", "小雨", november, 6},
        {"5", "大雪", june, 8},
        {"0", "扬沙", march, sandDust},
        {"3", "雾", november, fog},
        // 10 ≤ T ≤ 19
        {"10", "晴", june, 0},
        {"10", "晴", july, 5},
        {"19", "多云", march, 0},
        {"19", "小雨", june, 1},
        {"19", "中雨", july, 6},
        {"15", "雨夹雪", china(2017, 5, 1), 8}, // snow wins over rain and over the month
        {"12", "浮尘", july, sandDust},
        {"12", "霾", march, fog},
        // T ≥ 20
        {"20", "晴", march, 3},
        {"20", "晴", december, 3},
        {"25", "阵雨", december, 4},
        {"35", "雷阵雨", june, 4},
        {"22", "小雪", july, 8},
        {"30", "沙尘暴", june, sandDust},
        {"20", "雾", july, fog},
        {"28", "冻雨", july, 4},
        // English condition texts: plain case-sensitive substrings only.
        {"15", "Light Snow", june, 8},
        {"15", "Snow", june, 8},
        {"15", "snow", june, 0},
        {"25", "Light Rain", march, 4},
        {"25", "rain", march, 3},
        {"15", "Rain And Snow", july, 8},
        {"5", "Sand", march, 7},
        {"5", "Haze", march, 7},
        {"25", "Sunny", march, 3},
        // Temperature texts.
        {"", "晴", june, 7},
        {"N/A", "晴", june, 7},
        {"-", "晴", june, 7},
        {"- 30", "晴", june, 7},
        {" 25", "晴", june, 3},
        {"\t+10", "晴", june, 0},
        {"-25", "晴", june, 7},
        {"-0", "小雨", july, 6},
        {"19.9", "晴", july, 5},
        {"20°C", "晴", july, 3},
        {"99999999999999999999", "晴", july, 3},
        {"-99999999999999999999", "小雨", july, 6},
        // The month is China's: the last second of June, the first of July, the first second of
        // 2017 (New Year's Day, so 元旦's table), the second day of 2017.
        {"15", "晴", china(2016, 6, 30, 23, 59, 59), 0},
        {"15", "晴", china(2016, 7, 1, 0, 0, 0), 5},
        {"15", "晴", china(2017, 1, 1, 0, 0, 0), 11},
        {"15", "晴", china(2017, 1, 2, 0, 0, 0), 0},
        {"15", "晴", china(2016, 12, 31, 23, 59, 59), 5},
        // Festival days override everything, in every year.
        {"-10", "大雪", china(2016, 1, 1), 11},
        {"30", "晴", china(2016, 2, 7, 0, 30), 12},
        {"5", "雾", china(2016, 2, 22), 13},
        {"25", "暴雨", china(2016, 6, 9), 14},
        {"25", "浮尘", china(2016, 8, 9, 23, 59), 15},
        {"15", "晴", china(2016, 9, 15), 16},
        {"30", "晴", china(2016, 2, 6, 23, 59), 3},
        {"30", "晴", china(2017, 2, 7), 3},
        {"15", "晴", china(2015, 9, 15), 5},
        {"15", "晴", china(2015, 9, 27), 16},
        {"-10", "大雪", china(2027, 1, 1), 11},
        {"5", "小雪", china(2026, 2, 16, 23, 59), 12},
        {"5", "小雪", china(2026, 2, 17, 0), 8},
        {"5", "雾", china(2026, 3, 3), 13},
        {"25", "暴雨", china(2026, 6, 19), 14},
        {"25", "浮尘", china(2026, 8, 19, 21), 15},
        {"25", "晴", china(2026, 9, 25, 21), 16},
        {"25", "晴", china(2026, 9, 26, 0), 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.tempNow) + " " + c.condition + " " + PoemManager::yearString(c.date, "CN") + "-"
                     + PoemManager::monthString(c.date, "CN") + "-" + PoemManager::dayString(c.date, "CN"));
        EXPECT_EQ(&PoemManager::tableForWeather(weather(c.tempNow, c.condition), c.date), &table(c.expected))
            << "expected " << c.expected;
    }
}

TEST(PoemChoice, FestivalIsReadInChinaTimeWhateverTheDeviceZone)
{
    // 2016-02-06T16:30Z: already 除夕 in China, still the evening before in Berlin.
    const Date instant = china(2016, 2, 7, 0, 30);
    fake::FakeRandom random;
    const Couplet couplet = PoemManager::coupletForWeather(weather("9", "晴"), instant, random);
    EXPECT_EQ(couplet.first, "爆\n竹\n声\n中\n一\n歲\n除");
    EXPECT_EQ(couplet.second, "春\n风\n送\n暖\n入\n屠\n苏");
}

TEST(PoemChoice, TemperatureValue)
{
    const struct {
        const char *text;
        int value;
    } cases[] = {
        {"23", 23},       {"-3", -3},          {"+7", 7},         {"  \t\n12", 12},   {"12abc", 12},
        {"9.9", 9},       {"abc", 0},          {"", 0},           {"-", 0},           {"+-3", 0},
        {"- 3", 0},       {"0012", 12},        {"2147483647", INT_MAX}, {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN}, {"-2147483649", INT_MIN}, {"123456789012345678901234567890", INT_MAX},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PoemManager::temperatureValue(c.text), c.value) << '"' << c.text << '"';
}

TEST(PoemChoice, CoupletForWeatherDrawsUniformlyFromTheChosenTable)
{
    fake::FakeRandom random;
    random.queue(3);
    const Couplet couplet = PoemManager::coupletForWeather(weather("25", "阵雨"), china(2017, 12, 20), random);
    EXPECT_EQ(random.lastBound(), coupletsForKind(4).size());
    EXPECT_EQ(random.draws(), 1u);
    EXPECT_EQ(couplet, coupletsForKind(4)[3]);
}

TEST(PoemChoice, RandomCoupletDrawsTheKindFirstThenTheCouplet)
{
    const struct {
        std::vector<std::int64_t> kinds;
        std::uint32_t kindDraw, coupletDraw;
        Couplet expected;
    } cases[] = {
        {{1, 11}, 1, 7, coupletsForKind(11)[0]},
        {{1, 11}, 0, 41, coupletsForKind(1)[41]},
        {{9}, 0, 35, coupletsForKind(9)[35]},
        {{3, 3, 5}, 2, 0, coupletsForKind(5)[0]},
        // A stored kind we do not know: the last ten of kind 0.
        {{0, 17}, 1, 0, coupletsForKind(0)[29]},
        {{-5}, 0, 9, coupletsForKind(0)[38]},
        // An empty list means every kind: 17 draws wrap round to kind 0.
        {{}, 16, 0, coupletsForKind(16)[0]},
        {{}, 17, 0, coupletsForKind(0)[0]},
    };
    for (const auto &c : cases) {
        fake::FakeRandom random;
        random.queue(c.kindDraw);
        random.queue(c.coupletDraw);
        EXPECT_EQ(PoemManager::randomCouplet(c.kinds, random), c.expected) << c.kindDraw << " " << c.coupletDraw;
        EXPECT_EQ(random.draws(), 2u);
    }
}

// Pearson's chi-square of observed counts against equal expected counts.
static double chiSquare(const std::vector<int> &counts)
{
    const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
    const double expected = total / static_cast<double>(counts.size());
    double sum = 0;
    for (const int count : counts)
        sum += (count - expected) * (count - expected) / expected;
    return sum;
}

TEST(PoemChoice, RandomCoupletIsUniformOverTheListedKinds)
{
    // Kinds whose tables share no couplet, so every drawn couplet names its kind; sizes 1 to 41.
    const std::vector<std::int64_t> kinds = {0, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16};
    std::map<std::string, std::size_t> kindOf;
    for (std::size_t k = 0; k < kinds.size(); ++k)
        for (const Couplet &couplet : coupletsForKind(kinds[k]))
            ASSERT_TRUE(kindOf.emplace(couplet.first + "/" + couplet.second, k).second);

    fake::FakeRandom random(7);
    constexpr int draws = 140000;
    std::vector<int> counts(kinds.size());
    for (int i = 0; i < draws; ++i)
        ++counts[kindOf.at([&] {
            const Couplet c = PoemManager::randomCouplet(kinds, random);
            return c.first + "/" + c.second;
        }())];
    // 13 degrees of freedom: 34.5 is the 0.1 % tail.
    EXPECT_LT(chiSquare(counts), 34.5);

    // A one-couplet kind beside a 42-couplet kind still comes half of the time.
    int newYear = 0;
    const std::vector<std::int64_t> pair = {1, 11};
    for (int i = 0; i < 20000; ++i)
        newYear += PoemManager::randomCouplet(pair, random) == coupletsForKind(11)[0];
    EXPECT_NEAR(newYear / 20000.0, 0.5, 0.025); // about 7 standard deviations
}

TEST(PoemChoice, DaguanCoupletIsUniformOverKindNine)
{
    const CoupletTable &daguan = coupletsForKind(9);
    std::map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < daguan.size(); ++i)
        index.emplace(daguan[i].first, i);
    ASSERT_EQ(index.size(), 36u);

    fake::FakeRandom random(11);
    std::vector<int> counts(daguan.size());
    for (int i = 0; i < 72000; ++i)
        ++counts[index.at(PoemManager::randomDaguanCouplet(random).first)];
    // 35 degrees of freedom: 66.6 is the 0.1 % tail.
    EXPECT_LT(chiSquare(counts), 66.6);
}

namespace {
struct PageCouplets : ::testing::Test {
    test::TempDir home;
    fake::FakePlatform fakes{home.path()};
    DataModel model{fakes.platform}; // registers the fallbacks of the kind lists
    fake::MemorySettingsStore &store = fakes.settings.standardStore;
    fake::FakeRandom &random = fakes.random;
};
} // namespace

TEST_F(PageCouplets, DefaultUpperFollowsTheWeatherAndLowerIsDaguanWrittenHorizontally)
{
    const Weather rainy = weather("25", "阵雨");
    random.queue(5);
    random.queue(33);
    const Couplet upper = PoemManager::upperCouplet(store, rainy, china(2017, 7, 1), random);
    const Couplet lower = PoemManager::lowerCouplet(store, random);
    EXPECT_EQ(upper, coupletsForKind(4)[5]);
    EXPECT_EQ(lower.first, "桃李春风一杯酒");
    EXPECT_EQ(lower.second, "江湖夜雨十年灯");
    EXPECT_TRUE(store.values.empty()); // nothing is written without custom poems
}

TEST_F(PageCouplets, EmptyKindListsBecomeEveryKindAndAreStoredBack)
{
    store.setBool(keys::customPoem, true);
    store.setIntegerArray(keys::abovePoemKindsArray, {});
    store.setIntegerArray(keys::bottomPoemKindsArray, {});
    const int synchronizations = store.synchronizations;

    random.queue(16); // kind 16, then its one couplet
    random.queue(0);
    EXPECT_EQ(PoemManager::upperCouplet(store, weather("25", "晴"), china(2017, 7, 1), random), coupletsForKind(16)[0]);
    EXPECT_EQ(random.lastBound(), 1u);
    EXPECT_EQ(store.integerArrayForKey(keys::abovePoemKindsArray), allKinds());
    EXPECT_EQ(store.integerArrayForKey(keys::bottomPoemKindsArray), std::vector<std::int64_t>{});
    EXPECT_EQ(store.synchronizations, synchronizations + 1);

    PoemManager::lowerCouplet(store, random);
    EXPECT_EQ(store.integerArrayForKey(keys::bottomPoemKindsArray), allKinds());
    EXPECT_EQ(store.synchronizations, synchronizations + 2);

    // A list that was never stored at all (no fallback registered) is treated the same way.
    fake::MemorySettingsStore bare;
    bare.setBool(keys::customPoem, true);
    PoemManager::lowerCouplet(bare, random);
    EXPECT_EQ(bare.integerArrayForKey(keys::bottomPoemKindsArray), allKinds());
}

TEST_F(PageCouplets, CustomListsDrawFromTheirOwnKinds)
{
    store.setBool(keys::customPoem, true);
    store.setIntegerArray(keys::abovePoemKindsArray, {11});
    store.setIntegerArray(keys::bottomPoemKindsArray, {10});
    random.queue(0);
    random.queue(0);
    EXPECT_EQ(PoemManager::upperCouplet(store, weather("25", "雾"), china(2017, 7, 1), random), coupletsForKind(11)[0]);
    random.queue(0);
    random.queue(34); // 一場寂寞凭誰訴／算前言＿总輕負: the pause disappears
    const Couplet lower = PoemManager::lowerCouplet(store, random);
    EXPECT_EQ(lower.first, "一場寂寞凭誰訴");
    EXPECT_EQ(lower.second, "算前言总輕負");
}

TEST_F(PageCouplets, LowerCoupletNeverHoldsALineBreak)
{
    store.setBool(keys::customPoem, true);
    for (int kind = 0; kind < 17; ++kind) {
        store.setIntegerArray(keys::bottomPoemKindsArray, {kind});
        const CoupletTable &couplets = coupletsForKind(kind);
        for (std::uint32_t j = 0; j < couplets.size(); ++j) {
            random.queue(0);
            random.queue(j);
            const Couplet lower = PoemManager::lowerCouplet(store, random);
            EXPECT_EQ(lower.first.find('\n'), std::string::npos);
            EXPECT_EQ(lower.second.find('\n'), std::string::npos);
            EXPECT_EQ(lower.first, PoemManager::horizontalLine(couplets[j].first));
        }
    }
    EXPECT_EQ(PoemManager::horizontalLine(PoemManager::fogCouplets()[0].second), " 桃源望断无尋处");
}
