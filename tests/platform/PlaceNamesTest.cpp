// The labels that tell places of one name apart, over the whole bundled city table and on small
// tables that show each rule.
#include "platform/PlaceNames.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

using namespace velmora;

namespace {

const std::filesystem::path cityTable = std::filesystem::path(VELMORA_SOURCE_DIR) / "resources" / "data" / "cities.csv";

TEST(PlaceNamesTest, EveryPlaceOfASharedNameInTheTableHasItsOwnLabel)
{
    const auto rows = PlaceNames::readTable(cityTable);
    ASSERT_TRUE(rows);
    ASSERT_GT(rows->size(), 3000u);
    const PlaceNames names(*rows);

    // One place is one (name, province, prefecture): a county listed under two codes is one place.
    std::map<std::string, std::map<std::pair<std::string, std::string>, std::set<std::string>>> places;
    for (const CityRow &row : *rows)
        places[row.name][{row.province, row.prefecture}].insert(names.label(row.code, row.name));
    int shared = 0;
    for (const auto &[name, ofName] : places) {
        SCOPED_TRACE(name);
        std::set<std::string> labels;
        for (const auto &[place, placeLabels] : ofName) {
            ASSERT_EQ(placeLabels.size(), 1u) << "the codes of one place share its label";
            labels.insert(*placeLabels.begin());
        }
        if (ofName.size() == 1) {
            EXPECT_EQ(*labels.begin(), name) << "a name of one place has no label";
            continue;
        }
        ++shared;
        EXPECT_EQ(labels.size(), ofName.size()) << "every place of the name is told apart";
        for (const std::string &label : labels) {
            EXPECT_TRUE(label.starts_with(name + "・")) << label;
            EXPECT_GT(label.size(), name.size() + std::string("・").size()) << label;
        }
    }
    EXPECT_EQ(shared, 81) << "85 shared names, four of them one county under two codes";
}

TEST(PlaceNamesTest, LabelsOfTheBundledTable)
{
    const PlaceNames &names = PlaceNames::bundled();
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"CN101010600", "通州", "通州・北京"},
        {"CN101190509", "通州", "通州・江苏"},
        {"CN101010300", "朝阳", "朝阳・北京"},
        {"CN101071201", "朝阳", "朝阳・辽宁"},
        {"CN101060110", "朝阳", "朝阳・吉林"}, // 长春's
        {"CN101110101", "西安", "西安・陕西"},
        {"CN101050311", "西安", "西安・黑龙江"},
        {"CN101070111", "铁西", "铁西・沈阳"}, // two in 辽宁: by prefecture
        {"CN101070306", "铁西", "铁西・鞍山"},
        {"CN101060406", "铁西", "铁西・吉林"}, // the only one in 吉林: by province
        {"CN101140703", "申扎", "申扎・阿里"},
        {"CN101090207", "容城", "容城"}, // one county, two codes
        {"CN101091202", "容城", "容城"},
        {"CN101010100", "北京", "北京"},
        {"101190509", "通州", "通州・江苏"}, // without the prefix
        {"CN999999999", "通州", "通州"},     // not in the table
        {"CN101190509", "Tongzhou", "Tongzhou・江苏"}, // the service's name is kept
    };
    for (const auto &[id, name, label] : cases)
        EXPECT_EQ(names.label(id, name), label) << id;
}

TEST(PlaceNamesTest, ShortNames)
{
    const std::vector<std::pair<std::string, std::string>> provinces = {
        {"江苏省", "江苏"}, {"北京市", "北京"}, {"内蒙古自治区", "内蒙古"}, {"广西壮族自治区", "广西"},
        {"宁夏回族自治区", "宁夏"}, {"新疆维吾尔自治区", "新疆"}, {"西藏自治区", "西藏"},
        {"香港特别行政区", "香港"}, {"省", "省"}, {"", ""},
    };
    for (const auto &[whole, part] : provinces)
        EXPECT_EQ(PlaceNames::shortProvince(whole), part) << whole;
    const std::vector<std::pair<std::string, std::string>> prefectures = {
        {"沈阳市", "沈阳"}, {"阿里地区", "阿里"}, {"延边朝鲜族自治州", "延边朝鲜族自治州"}, {"南沙", "南沙"},
    };
    for (const auto &[whole, part] : prefectures)
        EXPECT_EQ(PlaceNames::shortPrefecture(whole), part) << whole;
}

TEST(PlaceNamesTest, ATableOfOddRows)
{
    test::TempDir dir;
    const auto file = dir.path() / "cities.csv";
    std::ofstream(file) << "code,name,province,prefecture,lat,lon\r\n"
                           "101000001,甲,一省,一市,30.5,120.5\r\n"
                           "101000002,甲,二省,二市,,\r\n"
                           "101000003,乙,一省\r\n"   // too few fields: skipped
                           "101000004,,一省,一市,1,1\n" // no name: skipped
                           "101000005,丙,一省,一市,north,1\n";
    const auto rows = PlaceNames::readTable(file);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0].position, (Coordinate{30.5, 120.5}));
    EXPECT_FALSE((*rows)[1].position);
    EXPECT_FALSE((*rows)[2].position);
    const PlaceNames names(*rows);
    EXPECT_EQ(names.label("CN101000001", "甲"), "甲・一");
    EXPECT_EQ(names.label("CN101000002", "甲"), "甲・二");
    EXPECT_EQ(names.label("CN101000005", "丙"), "丙");
    EXPECT_FALSE(PlaceNames::readTable(dir.path() / "missing.csv"));
}

} // namespace
