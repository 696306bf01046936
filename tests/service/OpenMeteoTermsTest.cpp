#include "ServiceTables.h"

#include "service/AnswerWriter.h"
#include "service/OpenMeteoTerms.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::service {
namespace {

TEST(OpenMeteoTerms, EveryWmoCodeHasItsConditionAndChineseText)
{
    struct Row {
        int wmo;
        int code;
        const char *text;
    };
    const Row rows[] = {
        {0, 100, "晴"},   {1, 102, "少云"}, {2, 101, "多云"}, {3, 104, "阴"},
        {45, 501, "雾"},  {48, 501, "雾"},
        {51, 309, "毛毛雨/细雨"}, {53, 309, "毛毛雨/细雨"}, {55, 305, "小雨"},
        {56, 313, "冻雨"}, {57, 313, "冻雨"}, {66, 313, "冻雨"}, {67, 313, "冻雨"},
        {61, 305, "小雨"}, {63, 306, "中雨"}, {65, 307, "大雨"},
        {71, 400, "小雪"}, {73, 401, "中雪"}, {75, 402, "大雪"}, {77, 400, "小雪"},
        {80, 300, "阵雨"}, {81, 300, "阵雨"}, {82, 301, "强阵雨"},
        {85, 407, "阵雪"}, {86, 407, "阵雪"},
        {95, 302, "雷阵雨"}, {96, 303, "强雷阵雨"}, {99, 304, "雷阵雨伴有冰雹"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(conditionForWmo(row.wmo), row.code) << "WMO " << row.wmo;
        // The text the answer carries comes from the shipped condition table.
        ASSERT_NE(test::shippedTerms().condition(row.code), nullptr) << row.code;
        EXPECT_EQ(test::shippedTerms().condition(row.code)->chinese, row.text) << "WMO " << row.wmo;
    }
    for (const std::optional<int> unknown : {std::optional<int>(), std::optional<int>(4), std::optional<int>(62),
                                             std::optional<int>(100), std::optional<int>(-1)})
        EXPECT_EQ(conditionForWmo(unknown), 999) << unknown.value_or(-999);
    EXPECT_EQ(test::shippedTerms().condition(999)->chinese, "未知");
}

TEST(OpenMeteoTerms, TheWorstCodeOfAStretchWinsAndUnknownCodesAreSkipped)
{
    using Codes = std::vector<std::optional<int>>;
    EXPECT_EQ(worstWmo(Codes{1, 3, 2, 0}), 3);
    EXPECT_EQ(worstWmo(Codes{45, 51}), 51) << "drizzle outranks fog";
    EXPECT_EQ(worstWmo(Codes{61, 95, 3}), 95);
    EXPECT_EQ(worstWmo(Codes{2, std::nullopt, 42, 1}), 2) << "null and unknown codes do not count";
    EXPECT_EQ(worstWmo(Codes{std::nullopt, 42}), std::nullopt);
    EXPECT_EQ(worstWmo(Codes{}), std::nullopt);
}

TEST(OpenMeteoTerms, HeavyRainDaysBecomeRainstormsByTheirPrecipitation)
{
    struct Case {
        std::optional<int> wmo;
        std::optional<double> mm;
        int code;
    };
    const Case cases[] = {
        {61, 49.9, 305}, {61, 50.0, 310}, {63, 99.9, 310}, {65, 100.0, 311}, {63, 249.9, 311}, {61, 250.0, 312},
        {65, std::nullopt, 307}, // no amount: the code as it stands
        {82, 300.0, 301},        // showers keep their code, however wet
        {95, 120.0, 302},
        {std::nullopt, 80.0, 999},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dayCondition(c.wmo, c.mm), c.code) << c.wmo.value_or(-1) << " with " << c.mm.value_or(-1) << " mm";
}

TEST(OpenMeteoTerms, BeaufortForcesAtTheirBoundaries)
{
    struct Case {
        double ms;
        int force;
    };
    const Case cases[] = {{0, 0},     {0.29, 0},  {0.3, 1},   {1.59, 1},  {1.6, 2},   {3.39, 2}, {3.4, 3},
                          {5.5, 4},   {7.99, 4},  {8.0, 5},   {10.8, 6},  {13.9, 7},  {17.2, 8}, {20.8, 9},
                          {24.5, 10}, {28.5, 11}, {32.69, 11}, {32.7, 12}, {60.0, 12}, {-1.0, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(beaufortForce(c.ms), c.force) << c.ms << " m/s";
}

TEST(OpenMeteoTerms, WindDirectionInEightSectorsCentredOnNorthAndCalmWithoutDirection)
{
    struct Case {
        double bearing;
        const char *direction;
    };
    const Case cases[] = {{0, "北风"},     {22.4, "北风"},   {22.5, "东北风"}, {45, "东北风"}, {90, "东风"},
                          {135, "东南风"}, {180, "南风"},    {225, "西南风"},  {270, "西风"},  {315, "西北风"},
                          {337.4, "西北风"}, {337.5, "北风"}, {359.6, "北风"},  {360, "北风"}};
    for (const Case &c : cases)
        EXPECT_EQ(windDirectionWord(windFrom(5.0, c.bearing), false), c.direction) << c.bearing << "°";
    EXPECT_EQ(windDirectionWord(windFrom(0.2, 90), false), "无持续风向") << "calm";
    EXPECT_EQ(windDirectionWord(windFrom(0.3, 90), false), "东风") << "force 1 has a direction";
}

TEST(OpenMeteoTerms, ForceIsALightBreezeUpToBeaufortTwoThenTheLevel)
{
    struct Case {
        double ms;
        const char *force;
    };
    const Case cases[] = {{0.0, "微风"}, {1.0, "微风"}, {3.3, "微风"}, {3.4, "3"}, {9.0, "5"}, {15.0, "7"}, {40.0, "12"}};
    for (const Case &c : cases)
        EXPECT_EQ(windForceWord(windFrom(c.ms, 0), test::shippedTerms(), false, WindWording::beaufortLevels), c.force)
            << c.ms << " m/s";
    EXPECT_EQ(windFrom(4.2, 0).speedKmh, 15);
}

} // namespace
} // namespace velmora::service
