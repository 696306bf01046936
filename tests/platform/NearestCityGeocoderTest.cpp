// The offline geocoder: the nearest city seat names a position by its prefecture, far positions have
// no name, and answers come through the run loop like a real geocoder's.
#include "platform/NearestCityGeocoder.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeRunLoop.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

const std::filesystem::path dataDir = std::filesystem::path(VELMORA_SOURCE_DIR) / "resources" / "data";

struct GeocoderTest : ::testing::Test {
    fake::FakeClock clock;
    fake::FakeRunLoop runLoop{clock};
};

TEST_F(GeocoderTest, KnownPositionsAreNamedByTheirPrefecture)
{
    NearestCityGeocoder geocoder(runLoop, dataDir);
    struct Case {
        const char *where;
        Coordinate at;
        std::optional<std::string> locality;
    };
    const std::vector<Case> cases = {
        {"Tiananmen, Beijing", {39.9087, 116.3975}, "北京市"},
        {"Beijing's own 通州", {39.9025, 116.6586}, "北京市"},
        {"Nantong's 通州", {32.0843, 121.0732}, "南通市"},
        {"a field east of Nantong's 通州", {32.10, 121.20}, "南通市"},
        {"the Bund, Shanghai", {31.2400, 121.4900}, "上海市"},
        {"Victoria Harbour", {22.2900, 114.1700}, "香港"},
        {"Lhasa", {29.6500, 91.1300}, "拉萨市"},
        {"the Philippine Sea", {20.0, 140.0}, std::nullopt},
        {"the middle of the Pacific", {0.0, -160.0}, std::nullopt},
        {"the North Pole", {90.0, 0.0}, std::nullopt},
        {"Moscow, far from every city of the table", {55.7558, 37.6173}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        const auto answer = geocoder.lookUp(c.at);
        EXPECT_FALSE(answer.error);
        EXPECT_EQ(answer.placemark ? answer.placemark->locality : std::nullopt, c.locality);
    }
}

TEST_F(GeocoderTest, OnlyTheListedSeatsCountWhenTheListIsThere)
{
    // A new district lies next to the fix, the listed seat of another prefecture a little further.
    test::TempDir dir;
    test::writeText(dir / "cities.csv", "code,name,province,prefecture,lat,lon\n"
                                        "101000001,老城,甲省,甲市,30.00,120.00\n"
                                        "101000002,新区,甲省,乙市,30.10,120.10\n"
                                        "101000003,无坐标,甲省,丙市,,\n");
    const Coordinate nearDistrict{30.09, 120.09};
    {
        NearestCityGeocoder everyCity(runLoop, dir.path());
        EXPECT_EQ(everyCity.lookUp(nearDistrict).placemark->locality, "乙市");
    }
    test::writeText(dir / "codes_in_hw_v1.2_2017.txt", "101000001\n101000003\n");
    NearestCityGeocoder seatsOnly(runLoop, dir.path());
    const auto answer = seatsOnly.lookUp(nearDistrict);
    ASSERT_TRUE(answer.placemark);
    EXPECT_EQ(answer.placemark->locality, "甲市");
    EXPECT_EQ(answer.placemark->administrativeArea, "甲省");
    EXPECT_EQ(answer.placemark->name, "老城");
}

TEST_F(GeocoderTest, AnswersArriveThroughTheRunLoopAndACancelledRequestGetsNone)
{
    NearestCityGeocoder geocoder(runLoop, dataDir);
    std::vector<std::vector<Placemark>> answers;
    Token first = geocoder.reverseGeocode({39.9087, 116.3975}, [&](std::vector<Placemark> p, std::optional<int> error) {
        EXPECT_FALSE(error);
        answers.push_back(std::move(p));
    });
    Token ocean = geocoder.reverseGeocode({20.0, 140.0}, [&](std::vector<Placemark> p, std::optional<int> error) {
        EXPECT_FALSE(error) << "an unnamed position is no error";
        answers.push_back(std::move(p));
    });
    Token cancelled = geocoder.reverseGeocode({31.24, 121.49}, [&](std::vector<Placemark>, std::optional<int>) {
        ADD_FAILURE() << "a cancelled request answered";
    });
    cancelled.cancel();
    EXPECT_TRUE(answers.empty()) << "never inside the call";
    runLoop.runPending();
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_EQ(answers[0].size(), 1u);
    EXPECT_EQ(answers[0][0].locality, "北京市");
    EXPECT_TRUE(answers[1].empty());
}

TEST_F(GeocoderTest, AMissingTableFailsEveryRequest)
{
    test::TempDir empty;
    NearestCityGeocoder geocoder(runLoop, empty.path());
    std::optional<int> error;
    std::size_t placemarks = 99;
    Token request = geocoder.reverseGeocode({39.9, 116.4}, [&](std::vector<Placemark> p, std::optional<int> e) {
        placemarks = p.size();
        error = e;
    });
    runLoop.runPending();
    EXPECT_EQ(error, NearestCityGeocoder::tableUnavailable);
    EXPECT_EQ(placemarks, 0u);
}

TEST(GeocoderData, TheSourceTreeHoldsTheTables)
{
    const auto found = NearestCityGeocoder::findDataDirectory("");
    ASSERT_TRUE(found);
    EXPECT_TRUE(std::filesystem::exists(*found / "codes_in_hw_v1.2_2017.txt"));
}

} // namespace
