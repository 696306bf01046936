#include "BuiltInPictures.h"

#include <algorithm>
#include <array>
#include <utility>

namespace velmora {

namespace {

// Name → average colour, measured once from the shipped pictures and rounded.
constexpr std::array<std::pair<std::string_view, Color>, 15> averageColors{{
    {"SunnyBG", {0.63, 0.77, 0.85, 1}},
    {"CloudBG", {0.24, 0.29, 0.34, 1}},
    {"RainBG", {0.21, 0.25, 0.29, 1}},
    {"SnowBG", {0.85, 0.88, 0.91, 1}},
    {"HazeBG", {0.75, 0.71, 0.61, 1}},
    {"FoggyBG", {0.80, 0.82, 0.83, 1}},
    {"SandBG", {0.82, 0.69, 0.46, 1}},
    {"ClearNightBG", {0.07, 0.09, 0.20, 1}},
    {"ZhongQiuBG", {0.13, 0.15, 0.29, 1}},
    {"QiXiBG", {0.15, 0.11, 0.26, 1}},
    {"DuanWuBG", {0.71, 0.84, 0.78, 1}},
    {"YuanDanBG", {0.53, 0.10, 0.09, 1}},
    {"Rain.png", {1.00, 1.00, 1.00, 1}},
    {"Snow.png", {1.00, 1.00, 1.00, 1}},
    {"Star.png", {1.00, 1.00, 1.00, 1}},
}};

const Color *find(std::string_view name)
{
    const auto it = std::find_if(averageColors.begin(), averageColors.end(),
                                 [name](const auto &entry) { return entry.first == name; });
    return it == averageColors.end() ? nullptr : &it->second;
}

} // namespace

bool BuiltInPictures::hasPicture(std::string_view name) const
{
    return find(name) != nullptr;
}

std::optional<Color> BuiltInPictures::colorWithAverageColorFromImage(std::string_view name) const
{
    if (const Color *color = find(name))
        return *color;
    return std::nullopt;
}

} // namespace velmora
