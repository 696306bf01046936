#include "core/City.h"

#include "platform/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <memory>

using namespace velmora;

namespace {

const Date stamp = Date(std::chrono::microseconds(1481700000123456LL)); // 2016-12-14T07:20:00.123456Z

CityRef fullCity()
{
    auto weather = std::make_shared<Weather>("23", "晴", "多云", "小雨", "12", "25", "3-4", "东南风", stamp);
    for (int day = 0; day < 6; ++day) {
        weather->dateArray.push_back(std::array{"2016-12-15", "2016-12-16", "2016-12-17", "2016-12-18", "2016-12-19",
                                                "2016-12-20"}[day]);
        weather->dateArray.push_back(std::string("星期") + std::array{"四", "五", "六", "日", "一", "二"}[day]);
        weather->weatherArray.push_back("晴" + std::to_string(day));
        weather->minTempArray.push_back(std::to_string(-day));
        weather->maxTempArray.push_back(std::to_string(10 + day));
    }
    auto city = std::make_shared<City>("北京", "CN101010100", weather);
    city->firstTime = false;
    city->isLocation = true;
    return city;
}

void expectSameFields(const City &a, const City &b)
{
    EXPECT_EQ(a.cityName, b.cityName);
    EXPECT_EQ(a.cityID, b.cityID);
    EXPECT_EQ(a.firstTime, b.firstTime);
    EXPECT_EQ(a.isLocation, b.isLocation);
    const Weather &x = *a.cityWeather;
    const Weather &y = *b.cityWeather;
    EXPECT_EQ(std::tie(x.tempNow, x.weatherNow, x.weatherToday, x.weatherTonight, x.minTempToday, x.maxTempToday,
                       x.windSCToday, x.windDirectionToday),
              std::tie(y.tempNow, y.weatherNow, y.weatherToday, y.weatherTonight, y.minTempToday, y.maxTempToday,
                       y.windSCToday, y.windDirectionToday));
    EXPECT_EQ(x.dateArray, y.dateArray);
    EXPECT_EQ(x.weatherArray, y.weatherArray);
    EXPECT_EQ(x.minTempArray, y.minTempArray);
    EXPECT_EQ(x.maxTempArray, y.maxTempArray);
    EXPECT_EQ(x.timeStamp, y.timeStamp);
}

std::string runCommand(const std::string &command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return out;
    char buffer[4096];
    while (auto n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        out.append(buffer, n);
    return out;
}

} // namespace

TEST(CityArchive, EveryFieldSurvivesARoundTrip)
{
    const CityList citys = {fullCity(), std::make_shared<City>("", "", Weather::blank(stamp))};
    const CityList back = unarchiveCitys(archiveCitys(citys));
    ASSERT_EQ(back.size(), 2u);
    expectSameFields(*back[0], *citys[0]);
    expectSameFields(*back[1], *citys[1]);
    EXPECT_TRUE(back[1]->firstTime);
    EXPECT_FALSE(back[1]->isLocation);
    EXPECT_EQ(back[0]->cityWeather->dateArray.size(), 12u);
}

TEST(CityArchive, AStandardReaderSeesTheClassNamesKeysAndValues)
{
    test::TempDir dir;
    ASSERT_FALSE(writeFileAtomically(dir / "Citys.plist", archiveCitys({fullCity()})));
    const std::string out = runCommand("python3 " VELMORA_TEST_DIR "/inspect_archive.py " + (dir / "Citys.plist").string());
    EXPECT_EQ(out,
              "archiver NSKeyedArchiver 100000\n"
              "top NSArray 1\n"
              "class Velmora.City CityName,CityID,CityWeather,FirstTime,IsLocation\n"
              "class Velmora.Weather TempNow,WeatherNow,WeatherToday,WeatherTonight,MinTempToday,MaxTempToday,"
              "WindSCToday,WindDirectionToday,TimeStamp,DateArray,WeatherArray,MinTempArray,MaxTempArray\n"
              "city 北京 CN101010100 False True 23 NSDate 503392800.123456 "
              "2016-12-15|星期四|2016-12-16|星期五|2016-12-17|星期六|2016-12-18|星期日|2016-12-19|星期一|2016-12-20|星期二\n");
}

TEST(CityArchive, MissingFlagsReadAsFalseButMissingRecordsAreRefused)
{
    // Build archives that lack one key each by encoding a stand-in class under the same name.
    struct PartialCity final : KeyedCodable {
        explicit PartialCity(std::set<std::string> skipped = {}) : skip(std::move(skipped)) {}
        std::string_view archiveClassName() const override { return City::className; }
        void encodeWithCoder(KeyedEncoder &coder) const override
        {
            if (!skip.contains("CityName"))
                coder.encodeString("CityName", "上海");
            if (!skip.contains("CityID"))
                coder.encodeString("CityID", "CN101020100");
            if (!skip.contains("CityWeather"))
                coder.encodeObject("CityWeather", *Weather::blank(stamp));
        }
        std::set<std::string> skip;
    };
    auto archive = [](const PartialCity &city) {
        KeyedArchiver archiver;
        archiver.top().encodeObjectArray("Citys", {&city});
        return archiver.finishBinary();
    };

    const CityList lenient = unarchiveCitys(archive(PartialCity{}));
    ASSERT_EQ(lenient.size(), 1u);
    EXPECT_FALSE(lenient[0]->firstTime);
    EXPECT_FALSE(lenient[0]->isLocation);

    for (const char *required : {"CityName", "CityID", "CityWeather"})
        EXPECT_THROW(unarchiveCitys(archive(PartialCity({required}))), ArchiveError) << required;
}

TEST(CityArchive, ContentThatIsNotACityListIsRefused)
{
    KeyedArchiver wrongClass;
    struct Other final : KeyedCodable {
        std::string_view archiveClassName() const override { return "Velmora.Other"; }
        void encodeWithCoder(KeyedEncoder &) const override {}
    } other;
    wrongClass.top().encodeObjectArray("Citys", {&other});

    KeyedArchiver noCitys;
    noCitys.top().encodeString("Other", "x");

    const std::string cases[] = {"", "not a plist at all", "bplist00garbage", wrongClass.finishBinary(),
                                 noCitys.finishBinary()};
    for (const auto &bytes : cases)
        EXPECT_THROW(unarchiveCitys(bytes), ArchiveError);
}

TEST(CityArchive, ARefreshIsSeenByEveryHolderOfTheCity)
{
    auto city = fullCity();
    CityList list = {city};
    const CityRef page = list[0];
    page->cityWeather->tempNow = "-3";
    EXPECT_EQ(city->cityWeather->tempNow, "-3");
    EXPECT_EQ(list[0], page); // identity, not field equality
    EXPECT_NE(std::make_shared<City>(city->cityName, city->cityID, city->cityWeather), city);
}
