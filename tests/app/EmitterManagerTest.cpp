#include "app/EmitterManager.h"

#include "platform/fake/FakePictures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numbers>
#include <string>

using namespace velmora;
using namespace std::chrono;

namespace {

Date beijing(int y, unsigned m, unsigned d, int hour)
{
    return Date(sys_days{year{y} / month{m} / day{d}} + hours{hour - 8});
}

const Date daytime = beijing(2016, 3, 10, 12);
const Date night = beijing(2016, 3, 10, 22);
constexpr double width = 375;

std::optional<ParticleLayer> layerFor(const std::string &condition, Date instant, const Pictures &pictures)
{
    auto weather = Weather::blank(instant);
    weather->weatherNow = condition;
    return EmitterManager::particleLayer(*weather, instant, "CN", width, pictures);
}

// What a layer is, in a word and a rate: "none", "stars", "snow 50", "rain 30".
std::string describe(const std::optional<ParticleLayer> &layer)
{
    if (!layer)
        return "none";
    const auto &cell = layer->emitterCells.at(0);
    if (cell.contents == "Star.png")
        return "stars";
    const std::string kind = cell.contents == "Snow.png" ? "snow" : cell.contents == "Rain.png" ? "rain" : cell.contents;
    return kind + " " + std::to_string(static_cast<int>(cell.birthRate));
}

} // namespace

TEST(EmitterManager, ConditionAndHourChooseTheLayer)
{
    fake::FakePictures pictures;
    struct Case {
        const char *condition;
        const char *byDay;
        const char *atNight;
    };
    const Case cases[] = {
        {"多云", "none", "stars"}, {"阴", "none", "stars"}, {"霾", "none", "stars"}, {"雾", "none", "stars"},
        {"", "none", "stars"}, {"晴", "none", "stars"},
        {"Thundershower", "none", "stars"}, {"Hail", "none", "stars"}, {"Sleet", "none", "stars"},
        {"小雪", "snow 50", "snow 50"}, {"中雪", "snow 100", "snow 100"},
        {"大雪", "snow 150", "snow 150"}, {"暴雪", "snow 150", "snow 150"},
        {"Moderate Snow", "snow 50", "snow 50"}, {"Heavy Snow", "snow 50", "snow 50"},
        {"雨夹雪", "snow 50", "snow 50"}, {"阵雨夹雪", "snow 50", "snow 50"}, {"Rain And Snow", "snow 50", "snow 50"},
        {"小雨", "rain 30", "rain 30"}, {"毛毛雨/细雨", "rain 30", "rain 30"}, {"毛毛雨", "rain 30", "rain 30"},
        {"细雨", "rain 30", "rain 30"}, {"阵雨", "rain 30", "rain 30"}, {"Shower Rain", "rain 30", "rain 30"},
        {"Light Rain", "rain 30", "rain 30"}, {"Drizzle Rain", "rain 30", "rain 30"},
        {"雷阵雨", "rain 50", "rain 50"}, {"雷阵雨伴有冰雹", "rain 50", "rain 50"}, {"中雨", "rain 50", "rain 50"},
        {"冻雨", "rain 50", "rain 50"}, {"Moderate Rain", "rain 50", "rain 50"}, {"Freezing Rain", "rain 50", "rain 50"},
        {"大雨", "rain 70", "rain 70"}, {"暴雨", "rain 70", "rain 70"}, {"强阵雨", "rain 70", "rain 70"},
        {"Heavy Rain", "rain 70", "rain 70"}, {"小雨 ", "rain 70", "rain 70"}, // equality is on the exact text
    };
    for (const auto &c : cases) {
        EXPECT_EQ(describe(layerFor(c.condition, daytime, pictures)), c.byDay) << c.condition;
        EXPECT_EQ(describe(layerFor(c.condition, night, pictures)), c.atNight) << c.condition;
    }
    // Night is 17:00 to 05:59 in the city's zone.
    EXPECT_EQ(describe(layerFor("多云", beijing(2016, 3, 10, 16), pictures)), "none");
    EXPECT_EQ(describe(layerFor("多云", beijing(2016, 3, 10, 17), pictures)), "stars");
    EXPECT_EQ(describe(layerFor("多云", beijing(2016, 3, 11, 5), pictures)), "stars");
    EXPECT_EQ(describe(layerFor("多云", beijing(2016, 3, 11, 6), pictures)), "none");
}

TEST(EmitterManager, EveryLayerIsABandAboveTheViewStarsShiftedHalfAScreenLeft)
{
    fake::FakePictures pictures;
    const auto rain = EmitterManager::rainLayer(30, width, pictures);
    const auto snow = EmitterManager::snowLayer(150, width, pictures);
    const auto stars = EmitterManager::starLayer(width, pictures);
    ASSERT_TRUE(rain && snow && stars);

    EXPECT_EQ(rain->frame, (Rect{{0, -70}, {375, 50}}));
    EXPECT_EQ(snow->frame, (Rect{{0, -70}, {375, 50}}));
    EXPECT_EQ(stars->frame, (Rect{{-187.5, -70}, {375, 50}}));
    for (const auto *layer : {&*rain, &*snow, &*stars}) {
        EXPECT_EQ(layer->emitterShape, EmitterShape::rectangle);
        EXPECT_EQ(layer->emitterPosition, (Point{187.5, 25}));
        EXPECT_EQ(layer->emitterSize, (Size{375, 50}));
        EXPECT_EQ(layer->emitterCells.size(), 1u);
    }
    EXPECT_FALSE(rain->preservesDepth);
    EXPECT_FALSE(snow->preservesDepth);
    EXPECT_TRUE(stars->preservesDepth);

    // Another screen width moves everything with it.
    const auto wide = EmitterManager::starLayer(1024, pictures);
    EXPECT_EQ(wide->frame, (Rect{{-512, -70}, {1024, 50}}));
    EXPECT_EQ(wide->emitterPosition, (Point{512, 25}));
}

TEST(EmitterManager, CellsCarryEveryParameterOfTheirKind)
{
    fake::FakePictures pictures;
    EmitterCell rain;
    rain.contents = "Rain.png";
    rain.birthRate = 50;
    rain.lifetime = 3.5;
    rain.lifetimeRange = 1.0;
    rain.yAcceleration = 1000;
    rain.scale = 0.8;
    rain.scaleRange = 0.8;
    rain.scaleSpeed = -0.15;
    rain.alphaRange = 0.75;
    rain.alphaSpeed = -0.15;
    EXPECT_EQ(EmitterManager::rainLayer(50, width, pictures)->emitterCells.at(0), rain);

    EmitterCell snow = rain;
    snow.contents = "Snow.png";
    snow.birthRate = 100;
    snow.velocity = 20;
    snow.velocityRange = 200;
    snow.emissionLongitude = -std::numbers::pi;
    snow.emissionRange = std::numbers::pi / 2;
    snow.xAcceleration = 10;
    snow.yAcceleration = 70;
    snow.color = Color{0.9, 1.0, 1.0, 1.0};
    EXPECT_EQ(EmitterManager::snowLayer(100, width, pictures)->emitterCells.at(0), snow);

    EmitterCell star;
    star.contents = "Star.png";
    star.birthRate = 0.2;
    star.lifetime = 5.0;
    star.lifetimeRange = 1.0;
    star.xAcceleration = 600;
    star.yAcceleration = 600;
    star.zAcceleration = 600;
    star.scale = 1.0;
    star.scaleRange = 0.8;
    star.scaleSpeed = 0.15;
    star.alphaRange = 0.75;
    EXPECT_EQ(EmitterManager::starLayer(width, pictures)->emitterCells.at(0), star);
}

TEST(EmitterManager, AParticlePictureThatCannotBeLoadedGivesNoLayer)
{
    struct Case {
        const char *missing;
        const char *condition;
        Date instant;
    };
    const Case cases[] = {
        {"Rain.png", "大雨", daytime},
        {"Snow.png", "大雪", daytime},
        {"Star.png", "晴", night},
    };
    for (const auto &c : cases) {
        fake::FakePictures pictures;
        pictures.colors.erase(c.missing);
        EXPECT_EQ(describe(layerFor(c.condition, c.instant, pictures)), "none") << c.missing;
        // The other kinds are unaffected.
        EXPECT_NE(describe(layerFor(c.condition == std::string("大雨") ? "大雪" : "大雨", daytime, pictures)), "none");
    }
}
