#include "ServiceTables.h"

#include "service/Csv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velmora::service {
namespace {

using test::shippedCities;

std::vector<std::string> idsOf(const std::vector<const CityRecord *> &cities)
{
    std::vector<std::string> ids;
    for (const CityRecord *city : cities)
        ids.push_back(city->id());
    return ids;
}

TEST(CityTable, ShippedTableHasEveryRow)
{
    EXPECT_EQ(shippedCities().size(), 3304u);
}

TEST(CityTable, FindsByIdWithOrWithoutRegionPrefix)
{
    const CityTable &cities = shippedCities();
    ASSERT_NE(cities.byId("CN101010100"), nullptr);
    EXPECT_EQ(cities.byId("CN101010100")->name, "北京");
    EXPECT_EQ(cities.byId("101020100")->name, "上海");
    EXPECT_EQ(cities.byId("CN101010100"), cities.byId("101010100"));
    for (const char *unknown : {"CN999999999", "", "CN", "CN10101010", "cn101010100", "CN101010100 "})
        EXPECT_EQ(cities.byId(unknown), nullptr) << unknown;
}

TEST(CityTable, NameSearchReturnsEveryCityOfThatNameInTableOrder)
{
    const CityTable &cities = shippedCities();
    EXPECT_EQ(idsOf(cities.byName("北京")), std::vector<std::string>{"CN101010100"});
    EXPECT_EQ(idsOf(cities.byName("通州")), (std::vector<std::string>{"CN101010600", "CN101190509"}));
    EXPECT_EQ(idsOf(cities.byName("朝阳")), (std::vector<std::string>{"CN101010300", "CN101060110", "CN101071201"}));
    // One county under two codes is one answer, the code listed last; a name of two prefectures of
    // one province stays two.
    const std::vector<std::pair<std::string, std::vector<std::string>>> twice = {
        {"容城", {"CN101091202"}}, {"安新", {"CN101091203"}}, {"雄县", {"CN101091204"}}, {"孟津", {"CN101180911"}},
        {"寿县", {"CN101220408", "CN101221503"}},
    };
    for (const auto &[name, ids] : twice)
        EXPECT_EQ(idsOf(cities.byName(name)), ids) << name;
    // Exact names only: the client strips a trailing 市 itself.
    for (const char *miss : {"北京市", "北", "", "Beijing", " 北京"})
        EXPECT_TRUE(cities.byName(miss).empty()) << miss;
}

TEST(CityTable, SearchByNamePinyinOrPrefix)
{
    const CityTable &cities = shippedCities();
    struct Case {
        std::string text;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases = {
        // the exact name first, spaces around it dropped
        {"杭州", {"CN101210101"}},
        {"  杭州 ", {"CN101210101"}},
        {"通州", {"CN101010600", "CN101190509"}},
        // pinyin without tones, any case and spacing, syllables parted or not
        {"hangzhou", {"CN101210101"}},
        {"Hang Zhou", {"CN101210101"}},
        {" HANGZHOU ", {"CN101210101"}},
        {"xian", {"CN101050311", "CN101060705", "CN101110101"}},
        {"xi'an", {"CN101050311", "CN101060705", "CN101110101"}},
        {"Xi An", {"CN101050311", "CN101060705", "CN101110101"}},
        {"tongzhou", {"CN101010600", "CN101190509"}},
        // every place of the reading, whatever its characters: 朝阳 three times and 潮阳
        {"chaoyang", {"CN101010300", "CN101060110", "CN101071201", "CN101280502"}},
        {"rongcheng", {"CN101091202", "CN101121303", "CN101281906"}}, // 容城 once, by its later code
        // names read differently by ICU's two readings: both find the city
        {"changsha", {"CN101250101"}},
        {"leshan", {"CN101271401"}},
        {"beijing", {"CN101010100"}},
        // names neither of ICU's readings reads as people say them
        {"xiamen", {"CN101230201"}},
        {"bengbu", {"CN101220201"}},
        {"lu'an", {"CN101221501"}},
        // a beginning of two characters or more that only one name has
        {"哈尔", {"CN101050101"}},
        {"乌鲁木", {}}, // 乌鲁木齐 and 乌鲁木齐牧试站
        {"北", {}},      // one character
        {"杭州市", {}},  // the client drops 市 itself
        // nothing else
        {"", {}},
        {"   ", {}},
        {"hang1zhou", {}},
        {"hangzho", {}},
        {"ハンチョウ", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(idsOf(cities.search(c.text)), c.ids) << '"' << c.text << '"';
}

TEST(CityTable, EveryCityOfTheShippedTableIsFoundByItsPinyin)
{
    const CityTable &cities = shippedCities();
    std::vector<std::string> names;
    for (const CityRecord &city : cities.records())
        names.push_back(city.name);
    const auto readings = CityTable::pinyinKeys(names);
    ASSERT_EQ(readings.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_FALSE(readings[i].empty()) << names[i];
        const CityRecord &city = cities.records()[i];
        const auto answered = cities.byName(city.name);
        if (std::ranges::find(answered, &city) == answered.end())
            continue; // the earlier code of a county listed twice
        for (const std::string &reading : readings[i]) {
            const auto found = cities.search(reading);
            EXPECT_NE(std::ranges::find(found, &city), found.end()) << city.name << " as " << reading;
        }
    }
}

TEST(CityTable, CityWithoutCoordinatesBorrowsFromItsPrefectureThenProvince)
{
    test::TempDir dir;
    test::writeText(dir / "cities.csv", "code,name,province,prefecture,lat,lon\n"
                                         "101040100,重庆,重庆市,重庆市,29.5630,106.5516\n"
                                         "101040600,万盛,重庆市,重庆市,,\n"
                                         "101070101,沈阳,辽宁省,沈阳市,41.7968,123.4290\n"
                                         "101070404,章党,辽宁省,抚顺市,,\n"
                                         "101310101,海口,海南省,海口市,,\n");
    const CityTable cities = CityTable::load(dir / "cities.csv");
    const CityRecord *wansheng = cities.byId("101040600");
    EXPECT_FALSE(wansheng->ownCoordinates);
    EXPECT_DOUBLE_EQ(wansheng->latitude, 29.5630);
    EXPECT_DOUBLE_EQ(wansheng->longitude, 106.5516);
    EXPECT_DOUBLE_EQ(cities.byId("101070404")->latitude, 41.7968); // no 抚顺 row with coordinates
    EXPECT_GT(cities.byId("101310101")->latitude, 0.0);             // nothing in its province either
}

TEST(CityTable, UnreadableTablesAreRefusedWithFileAndLine)
{
    struct Case {
        const char *name;
        std::string text;
        std::string expected; // part of the message
    };
    const std::string header = "code,name,province,prefecture,lat,lon\n";
    const Case cases[] = {
        {"short code", header + "10101010,北京,北京市,北京市,39.9,116.4\n", "cities.csv:2"},
        {"letters in code", header + "101010100,北京,北京市,北京市,39.9,116.4\n10101010x,x,x,x,1,1\n", "cities.csv:3"},
        {"bad latitude", header + "101010100,北京,北京市,北京市,39.9N,116.4\n", "coordinates"},
        {"latitude out of range", header + "101010100,北京,北京市,北京市,95,116.4\n", "coordinates"},
        {"only one coordinate", header + "101010100,北京,北京市,北京市,39.9,\n", "coordinates"},
        {"missing column", "code,name,province,prefecture,lat\n101010100,北京,北京市,北京市,39.9\n", "lon"},
        {"short row", header + "101010100,北京,北京市\n", "expected 6 fields"},
        {"open quote", header + "101010100,\"北京,北京市,北京市,39.9,116.4\n", "quoted"},
        {"duplicate code", header + "101010100,北京,a,a,1,1\n101010100,北京,a,a,1,1\n", "twice"},
        {"empty name", header + "101010100,,北京市,北京市,39.9,116.4\n", "no name"},
    };
    for (const Case &c : cases) {
        test::TempDir dir;
        test::writeText(dir / "cities.csv", c.text);
        try {
            CityTable::load(dir / "cities.csv");
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const std::runtime_error &error) {
            EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << c.name << ": " << error.what();
        }
    }
    EXPECT_THROW(CityTable::load("/nonexistent/cities.csv"), std::runtime_error);
}

TEST(Csv, QuotedFieldsKeepCommasQuotesAndLineEnds)
{
    const CsvTable table = CsvTable::parse("code,zh,en\r\n206,疾风,\"High Wind, Near Gale\"\r\n1,\"a\"\"b\",\"x\ny\"\n2,,\n",
                                           "inline");
    ASSERT_EQ(table.rowCount(), 3u);
    EXPECT_EQ(table.field(0, "en"), "High Wind, Near Gale");
    EXPECT_EQ(table.field(1, "zh"), "a\"b");
    EXPECT_EQ(table.field(1, "en"), "x\ny");
    EXPECT_EQ(table.field(2, "zh"), "");
    EXPECT_EQ(table.field(2, "en"), "");
}

TEST(WeatherTerms, ShippedTablesReadAsTheServiceWordsThem)
{
    const WeatherTerms &terms = test::shippedTerms();
    EXPECT_EQ(terms.conditions().size(), 51u);
    EXPECT_EQ(terms.condition(206)->english, "High Wind, Near Gale");
    EXPECT_EQ(terms.condition(304)->english, "Hail");
    EXPECT_EQ(terms.conditionNamed("大雪")->code, 402);
    EXPECT_EQ(terms.conditionNamed("Heavy Snow")->code, 402);
    EXPECT_EQ(terms.conditionNamed("402")->code, 402);
    EXPECT_EQ(terms.conditionNamed("heavy snow"), nullptr);
    EXPECT_EQ(terms.windWord(205), "强风/劲风");
    EXPECT_EQ(terms.windWord(100), "");
}

TEST(WeatherTerms, GradeFollowsTheBandOfTheIndex)
{
    const WeatherTerms &terms = test::shippedTerms();
    const std::pair<int, const char *> cases[] = {{0, "优"},         {50, "优"},       {51, "良"},
                                                  {100, "良"},       {101, "轻度污染"}, {150, "轻度污染"},
                                                  {151, "中度污染"}, {200, "中度污染"}, {201, "重度污染"},
                                                  {300, "重度污染"}, {301, "严重污染"}, {500, "严重污染"},
                                                  {650, "严重污染"}};
    for (const auto &[aqi, grade] : cases)
        EXPECT_EQ(terms.gradeFor(aqi).chinese, grade) << aqi;
}

} // namespace
} // namespace velmora::service
