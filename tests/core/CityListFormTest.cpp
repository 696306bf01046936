// The city list file beyond the everyday: lists long enough for the widest references, and the XML
// form of the same archive, which standard tools write when a user edits the file by hand.
#include "core/City.h"

#include "platform/Files.h"
#include "platform/KeyedArchive.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace velmora;

namespace {

const Date stamp = Date(std::chrono::microseconds(1481700000123456LL));

CityList numberedCitys(int count)
{
    CityList citys;
    for (int i = 0; i < count; ++i) {
        auto weather = Weather::blank(stamp + std::chrono::seconds(i));
        weather->tempNow = std::to_string(i % 50);
        weather->dateArray = {"2016-12-15", "星期四"};
        citys.push_back(std::make_shared<City>("城市" + std::to_string(i), "CN" + std::to_string(101000000 + i), weather));
    }
    return citys;
}

std::string python(const std::string &script, const std::filesystem::path &file)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(::popen(("python3 -c '" + script + "' " + file.string()).c_str(), "r"),
                                                ::pclose);
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()))
        out += buffer;
    return out;
}

} // namespace

TEST(CityListForm, ListsOfEverySizeSurviveAndAStandardReaderCountsThem)
{
    // 10 cities fit one-byte references, 1,000 two-byte ones, 12,000 (over 65,535 objects) four-byte ones.
    for (int count : {10, 1000, 12000}) {
        const CityList citys = numberedCitys(count);
        test::TempDir dir;
        ASSERT_FALSE(writeFileAtomically(dir / "Citys.plist", archiveCitys(citys)));
        const CityList back = unarchiveCitys(test::readText(dir / "Citys.plist"));
        ASSERT_EQ(back.size(), citys.size());
        EXPECT_EQ(back.back()->cityName, citys.back()->cityName);
        EXPECT_EQ(back.back()->cityWeather->timeStamp, citys.back()->cityWeather->timeStamp);
        EXPECT_EQ(python("import plistlib,sys; a=plistlib.load(open(sys.argv[1],\"rb\")); o=a[\"$objects\"]; "
                         "c=o[a[\"$top\"][\"Citys\"].data][\"NS.objects\"]; "
                         "print(len(c), o[o[c[-1].data][\"CityName\"].data], len(o) > 65535)",
                         dir / "Citys.plist"),
                  std::to_string(count) + " 城市" + std::to_string(count - 1) + (count == 12000 ? " True\n" : " False\n"));
    }
}

TEST(CityListForm, TheXmlFormOfAnArchiveReadsTheSame)
{
    const CityList citys = numberedCitys(3);
    KeyedArchiver archiver;
    std::vector<const KeyedCodable *> objects;
    for (const auto &city : citys)
        objects.push_back(city.get());
    archiver.top().encodeObjectArray("Citys", objects);
    const std::string xml = archiver.finishXml();
    ASSERT_TRUE(xml.starts_with("<?xml")) << xml.substr(0, 40);
    const CityList back = unarchiveCitys(xml);
    ASSERT_EQ(back.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i]->cityName, citys[i]->cityName);
        EXPECT_EQ(back[i]->cityWeather->dateArray, citys[i]->cityWeather->dateArray);
        EXPECT_EQ(back[i]->cityWeather->timeStamp, citys[i]->cityWeather->timeStamp);
    }
}
