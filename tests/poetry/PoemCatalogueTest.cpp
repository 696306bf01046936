#include "poetry/PoemCatalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace velmora;
using PoemManager::coupletsForKind;

namespace {

std::vector<std::string> rowsOf(const std::string &line)
{
    std::vector<std::string> rows(1);
    for (const char c : line) {
        if (c == '\n')
            rows.emplace_back();
        else
            rows.back() += c;
    }
    return rows;
}

std::size_t codePoints(const std::string &text)
{
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// A stored line written back the way the data file marks it: ＿ for an empty row, ␠ for a space row.
std::string marked(const std::string &line)
{
    std::string text;
    for (const auto &row : rowsOf(line))
        text += row.empty() ? "＿" : row == " " ? "␠" : row;
    return text;
}

std::string marked(const Couplet &couplet)
{
    return marked(couplet.first) + "／" + marked(couplet.second);
}

struct NamedTable {
    std::string name;
    const CoupletTable *table;
};

std::vector<NamedTable> everyTable()
{
    std::vector<NamedTable> tables;
    for (int kind = 0; kind < PoemManager::kindCount; ++kind)
        tables.push_back({"kind " + std::to_string(kind), &coupletsForKind(kind)});
    tables.push_back({"fog", &PoemManager::fogCouplets()});
    tables.push_back({"sandDust", &PoemManager::sandDustCouplets()});
    return tables;
}

} // namespace

TEST(PoemCatalogue, NamesCountsAndFirstAndLastCoupletOfEveryTable)
{
    const struct {
        int kind; // -1 fog, -2 sand and dust
        const char *name;
        std::size_t count;
        const char *first, *last;
    } cases[] = {
        {0, "春・朝暉", 39, "人面不知何处去／桃花依旧笑春风", "东风揚柳欲青青／烟淡雨初晴"},
        {1, "春・烟雨", 42, "小雨纤纤风細細／万家楊柳青烟里", "自在飞花輕似梦／无边絲雨細如愁"},
        {2, "春・融雪", 1, "白雪却嫌春色晚／故穿庭樹作飞花", "白雪却嫌春色晚／故穿庭樹作飞花"},
        {3, "夏・艷阳", 41, "小荷才露尖尖角／早有蜻蜓立上头", "月明船笛参差起／风定池蓮自在香"},
        {4, "夏・驟雨", 34, "天外黑风吹海立／浙东飞雨过江來", "水光瀲艷晴方好／山色空蒙雨亦奇"},
        {5, "秋・晴照", 38, "誰念西风独自凉／蕭蕭黄叶閉疏窗", "庭前落尽梧桐／水边開彻芙蓉"},
        {6, "秋・夜雨", 36, "醉别江楼橘柚香／江风引雨入舟凉", "共眠一舸听秋雨／小簟輕衾各自寒"},
        {7, "冬・暄霽", 41, "墙角数枝梅／凌寒独自開", "晨起開门雪滿山／雪晴云淡日光寒"},
        {8, "冬・飞雪", 40, "昨夜醉眠西浦月／今宵独釣南溪雪", "白雪却嫌春色晚／故穿庭樹作飞花"},
        {9, "世相・达觀", 36, "錦瑟无端五十弦／一弦一柱思华年", "往日非今日／今年似去年"},
        {10, "世相・情痴", 40, "入我相思门／知我相思苦", "衣帶漸寬終不悔／為伊消得人憔悴"},
        {11, "佳節・元旦", 1, "千门万户曈曈日／总把新桃換旧符", "千门万户曈曈日／总把新桃換旧符"},
        {12, "佳節・除夕", 1, "爆竹声中一歲除／春风送暖入屠苏", "爆竹声中一歲除／春风送暖入屠苏"},
        {13, "佳節・元夕", 1, "月上柳梢头／人約黄昏后", "月上柳梢头／人約黄昏后"},
        {14, "佳節・端午", 1, "不效艾符趋習俗／但祈蒲酒話升平", "不效艾符趋習俗／但祈蒲酒話升平"},
        {15, "佳節・七夕", 1, "金风玉露一相逢／便胜却人间无数", "金风玉露一相逢／便胜却人间无数"},
        {16, "佳節・中秋", 1, "海上生明月／天涯共此时", "海上生明月／天涯共此时"},
        {-1, "", 5, "霧失楼台␠月迷津渡／␠＿桃源望断无尋处", "岚霧今朝重／江山此地深"},
        {-2, "", 1, "如何得与凉风約／不共沙尘一并來", "如何得与凉风約／不共沙尘一并來"},
    };

    const auto &names = PoemManager::kindNames();
    ASSERT_EQ(names.size(), 17u);
    std::size_t inKinds = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const CoupletTable &table = c.kind == -1   ? PoemManager::fogCouplets()
                                    : c.kind == -2 ? PoemManager::sandDustCouplets()
                                                   : coupletsForKind(c.kind);
        if (c.kind >= 0) {
            EXPECT_EQ(names[static_cast<std::size_t>(c.kind)], c.name);
            inKinds += table.size();
        }
        ASSERT_EQ(table.size(), c.count);
        EXPECT_EQ(marked(table.front()), c.first);
        EXPECT_EQ(marked(table.back()), c.last);
    }
    EXPECT_EQ(inKinds, 394u);
}

TEST(PoemCatalogue, StoredFormIsOneCharacterARowWithElevenPausesAndTwoSpaceRows)
{
    std::size_t emptyRows = 0, spaceRows = 0;
    std::set<std::string> linesWithMarks;
    for (const auto &[name, table] : everyTable()) {
        std::set<std::string> seen;
        for (const Couplet &couplet : *table) {
            EXPECT_TRUE(seen.insert(marked(couplet)).second) << name << " repeats " << marked(couplet);
            for (const std::string *line : {&couplet.first, &couplet.second}) {
                const auto rows = rowsOf(*line);
                EXPECT_GE(rows.size(), 3u) << marked(*line);
                EXPECT_LE(rows.size(), 9u) << marked(*line);
                for (const auto &row : rows) {
                    if (row.empty())
                        ++emptyRows;
                    else if (row == " ")
                        ++spaceRows;
                    else
                        EXPECT_EQ(codePoints(row), 1u) << name << ": row \"" << row << "\" of " << marked(*line);
                }
                if (const auto text = marked(*line);
                    text.find("＿") != std::string::npos || text.find("␠") != std::string::npos)
                    linesWithMarks.insert(text);
            }
        }
    }
    EXPECT_EQ(emptyRows, 11u);
    EXPECT_EQ(spaceRows, 2u);
    const std::set<std::string> expected = {
        "青箬笠＿綠蓑衣", "一种相思＿两处閑愁", "夜寂静＿寒声碎", "一声声＿一更更",
        "天将暮＿雪乱舞", "琼作樹＿玉為欄", "渾不似＿旧心情", "終不是＿少年游",
        "暗相思＿无处說", "算前言＿总輕負", "霧失楼台␠月迷津渡", "␠＿桃源望断无尋处",
    };
    EXPECT_EQ(linesWithMarks, expected);
}

TEST(PoemCatalogue, StoredFormBytes)
{
    // Kind 10's 35th couplet holds a pause; kind 0 opens with two seven-character lines.
    const Couplet &pause = coupletsForKind(10)[34];
    EXPECT_EQ(pause.first, "一\n場\n寂\n寞\n凭\n誰\n訴");
    EXPECT_EQ(pause.second, "算\n前\n言\n\n总\n輕\n負");
    EXPECT_EQ(coupletsForKind(0)[0].first.size(), 7u * 3 + 6);
    EXPECT_EQ(PoemManager::fogCouplets()[0].second, " \n\n桃\n源\n望\n断\n无\n尋\n处");
    // The night-rain couplet of kind 6, entry 31: two seven-character lines like its neighbours.
    const Couplet &nightRain = coupletsForKind(6)[30];
    EXPECT_EQ(rowsOf(nightRain.first).size(), 7u);
    EXPECT_EQ(rowsOf(nightRain.second).size(), 7u);
    EXPECT_EQ(marked(coupletsForKind(6)[29]), "梧桐更兼細雨／到黄昏点点滴滴");
    EXPECT_EQ(marked(coupletsForKind(6)[31]), "一往情深深几許／深山夕照深秋雨");
}

TEST(PoemCatalogue, SixCoupletsStandInTwoTablesAndNoOthersRepeat)
{
    std::map<std::string, std::vector<std::string>> where;
    for (const auto &[name, table] : everyTable())
        for (const Couplet &couplet : *table)
            where[marked(couplet)].push_back(name);

    std::map<std::string, std::vector<std::string>> shared;
    for (const auto &[text, names] : where)
        if (names.size() > 1)
            shared.emplace(text, names);
    const std::map<std::string, std::vector<std::string>> expected = {
        {"江南无所有／聊贈一枝春", {"kind 0", "kind 9"}},
        {"东风吹柳日初长／雨余芳草斜阳", {"kind 0", "kind 1"}},
        {"昨夜雨疏风驟／濃睡不消残酒", {"kind 1", "kind 6"}},
        {"桃李春风一杯酒／江湖夜雨十年灯", {"kind 1", "kind 9"}},
        {"白雪却嫌春色晚／故穿庭樹作飞花", {"kind 2", "kind 8"}},
        {"路出寒云外／人归暮雪时", {"kind 7", "kind 8"}},
    };
    EXPECT_EQ(shared, expected);
}

TEST(PoemCatalogue, KindsOutsideTheRangeGiveTheLastTenOfKindZero)
{
    const CoupletTable &spring = coupletsForKind(0);
    const CoupletTable lastTen(spring.end() - 10, spring.end());
    EXPECT_EQ(marked(lastTen.front()), "云想衣裳花想容／春风拂檻露华濃");
    for (const std::int64_t kind : {std::int64_t{-1}, std::int64_t{17}, std::int64_t{1000},
                                    std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()})
        EXPECT_EQ(coupletsForKind(kind), lastTen) << kind;
}

TEST(PoemCatalogue, FirstUseFromManyThreadsBuildsOneSharedCatalogue)
{
    constexpr int threadCount = 8;
    std::vector<const CoupletTable *> seen(threadCount);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < threadCount; ++i)
            threads.emplace_back([&seen, i] { seen[static_cast<std::size_t>(i)] = &coupletsForKind(i % 17); });
    }
    for (int i = 0; i < threadCount; ++i) {
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], &coupletsForKind(i % 17));
        EXPECT_FALSE(seen[static_cast<std::size_t>(i)]->empty());
    }
}
