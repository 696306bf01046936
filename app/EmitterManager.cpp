#include "EmitterManager.h"

#include "app/ColorManager.h"
#include "poetry/ChineseTimeManager.h"

#include <initializer_list>
#include <numbers>

namespace velmora::EmitterManager {

namespace {

bool equalsAny(std::string_view text, std::initializer_list<std::string_view> words)
{
    for (auto word : words)
        if (text == word)
            return true;
    return false;
}

// Every layer is a band 50 points high whose top lies 70 points above the view, so particles are
// born out of sight. Stars shift it left by half a screen, centring it on the view's left edge.
ParticleLayer band(double screenWidth, double originX)
{
    ParticleLayer layer;
    layer.frame = Rect{{originX, -70}, {screenWidth, 50}};
    layer.emitterShape = EmitterShape::rectangle;
    layer.emitterPosition = Point{screenWidth / 2, 25};
    layer.emitterSize = Size{screenWidth, 50};
    return layer;
}

std::optional<ParticleLayer> withCell(ParticleLayer layer, EmitterCell cell, const Pictures &pictures)
{
    if (!pictures.hasPicture(cell.contents))
        return std::nullopt;
    layer.emitterCells.push_back(std::move(cell));
    return layer;
}

} // namespace

double snowBirthRate(std::string_view condition)
{
    if (condition == "中雪")
        return 100;
    if (equalsAny(condition, {"大雪", "暴雪"}))
        return 150;
    return 50;
}

double rainBirthRate(std::string_view condition)
{
    if (equalsAny(condition, {"小雨", "毛毛雨/细雨", "毛毛雨", "细雨", "阵雨", "Shower Rain", "Light Rain", "Drizzle Rain"}))
        return 30;
    if (equalsAny(condition, {"雷阵雨", "雷阵雨伴有冰雹", "中雨", "冻雨", "Moderate Rain", "Freezing Rain"}))
        return 50;
    return 70;
}

std::optional<ParticleLayer> particleLayer(const Weather &weather, Date instant, std::string_view regionCode,
                                           double screenWidth, const Pictures &pictures)
{
    const std::string_view condition = weather.weatherNow;
    const bool snow = ColorManager::hasSnow(condition);
    const bool rain = ColorManager::hasRain(condition);
    if (!snow && !rain && ChineseTimeManager::isNight(instant, regionCode))
        return starLayer(screenWidth, pictures);
    if (snow)
        return snowLayer(snowBirthRate(condition), screenWidth, pictures);
    if (rain)
        return rainLayer(rainBirthRate(condition), screenWidth, pictures);
    return std::nullopt;
}

std::optional<ParticleLayer> rainLayer(double birthRate, double screenWidth, const Pictures &pictures)
{
    // No initial speed, pulled down hard.
    EmitterCell cell;
    cell.contents = rainPicture;
    cell.birthRate = birthRate;
    cell.lifetime = 3.5;
    cell.lifetimeRange = 1.0;
    cell.yAcceleration = 1000;
    cell.scale = 0.8;
    cell.scaleRange = 0.8;
    cell.scaleSpeed = -0.15;
    cell.alphaRange = 0.75;
    cell.alphaSpeed = -0.15;
    return withCell(band(screenWidth, 0), std::move(cell), pictures);
}

std::optional<ParticleLayer> snowLayer(double birthRate, double screenWidth, const Pictures &pictures)
{
    // Thrown out slowly in a wide fan, then sinking and drifting right.
    EmitterCell cell;
    cell.contents = snowPicture;
    cell.birthRate = birthRate;
    cell.lifetime = 3.5;
    cell.lifetimeRange = 1.0;
    cell.velocity = 20;
    cell.velocityRange = 200;
    cell.emissionLongitude = -std::numbers::pi;
    cell.emissionRange = std::numbers::pi / 2;
    cell.xAcceleration = 10;
    cell.yAcceleration = 70;
    cell.scale = 0.8;
    cell.scaleRange = 0.8;
    cell.scaleSpeed = -0.15;
    cell.alphaRange = 0.75;
    cell.alphaSpeed = -0.15;
    cell.color = Color{0.9, 1.0, 1.0, 1.0};
    return withCell(band(screenWidth, 0), std::move(cell), pictures);
}

std::optional<ParticleLayer> starLayer(double screenWidth, const Pictures &pictures)
{
    // One star every five seconds on average, growing as it falls away.
    EmitterCell cell;
    cell.contents = starPicture;
    cell.birthRate = 0.2;
    cell.lifetime = 5.0;
    cell.lifetimeRange = 1.0;
    cell.xAcceleration = 600;
    cell.yAcceleration = 600;
    cell.zAcceleration = 600;
    cell.scale = 1.0;
    cell.scaleRange = 0.8;
    cell.scaleSpeed = 0.15;
    cell.alphaRange = 0.75;
    auto layer = band(screenWidth, -screenWidth / 2);
    layer.preservesDepth = true;
    return withCell(std::move(layer), std::move(cell), pictures);
}

} // namespace velmora::EmitterManager
