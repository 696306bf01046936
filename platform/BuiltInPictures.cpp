#include "BuiltInPictures.h"

#include <algorithm>
#include <array>
#include <utility>

namespace velmora {

namespace {

// Name → average colour, measured once from the shipped pictures and rounded.
constexpr std::array<std::pair<std::string_view, Color>, 15> averageColors{{
    {"SunnyBG", {0.47, 0.68, 0.89, 1}},
    {"CloudBG", {0.62, 0.68, 0.75, 1}},
    {"RainBG", {0.27, 0.32, 0.38, 1}},
    {"SnowBG", {0.86, 0.89, 0.93, 1}},
    {"HazeBG", {0.58, 0.56, 0.49, 1}},
    {"FoggyBG", {0.71, 0.73, 0.75, 1}},
    {"SandBG", {0.74, 0.58, 0.37, 1}},
    {"ClearNightBG", {0.05, 0.07, 0.18, 1}},
    {"ZhongQiuBG", {0.09, 0.11, 0.27, 1}},
    {"QiXiBG", {0.22, 0.13, 0.32, 1}},
    {"DuanWuBG", {0.36, 0.57, 0.41, 1}},
    {"YuanDanBG", {0.66, 0.13, 0.13, 1}},
    {"Rain.png", {0.85, 0.90, 1.00, 1}},
    {"Snow.png", {1.00, 1.00, 1.00, 1}},
    {"Star.png", {1.00, 0.95, 0.80, 1}},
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
