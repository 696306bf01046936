#pragma once
#include "platform/ColorUtilities.h"

#include <functional>
#include <map>
#include <string>

namespace velmora::fake {

// Pictures answered from a table of name → average colour. It starts with every picture the pages
// use, each with a colour of its own; tests add, recolour or remove entries.
class FakePictures final : public Pictures {
public:
    FakePictures()
    {
        // Backgrounds: light skies under dark text, dark ones under white text. The cloudy sky is light
        // on purpose: its page still gets white text.
        colors = {
            {"SunnyBG", {0.55, 0.76, 0.96, 1}},   {"CloudBG", {0.80, 0.84, 0.88, 1}},
            {"RainBG", {0.30, 0.36, 0.42, 1}},    {"SnowBG", {0.90, 0.92, 0.95, 1}},
            {"HazeBG", {0.62, 0.60, 0.52, 1}},    {"FoggyBG", {0.74, 0.76, 0.78, 1}},
            {"SandBG", {0.78, 0.62, 0.40, 1}},    {"ClearNightBG", {0.06, 0.08, 0.20, 1}},
            {"ZhongQiuBG", {0.10, 0.12, 0.30, 1}}, {"QiXiBG", {0.25, 0.15, 0.35, 1}},
            {"DuanWuBG", {0.40, 0.62, 0.45, 1}},  {"YuanDanBG", {0.70, 0.15, 0.15, 1}},
            {"Rain.png", {0.85, 0.90, 1.00, 1}},  {"Snow.png", {1.00, 1.00, 1.00, 1}},
            {"Star.png", {1.00, 0.95, 0.80, 1}},
        };
    }

    bool hasPicture(std::string_view name) const override { return colors.find(name) != colors.end(); }
    std::optional<Color> colorWithAverageColorFromImage(std::string_view name) const override
    {
        const auto found = colors.find(name);
        if (found == colors.end())
            return std::nullopt;
        return found->second;
    }

    std::map<std::string, Color, std::less<>> colors;
};

} // namespace velmora::fake
