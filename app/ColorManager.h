#pragma once
#include "core/Weather.h"
#include "platform/ColorUtilities.h"
#include "platform/Date.h"

#include <string_view>

// What a city page looks like: its background picture and the text colour over a background colour,
// plus the snow and rain word tests that the particles and the poem choice share.
namespace velmora::ColorManager {

// The twelve background pictures.
namespace backgrounds {
inline constexpr std::string_view sunny = "SunnyBG";
inline constexpr std::string_view cloud = "CloudBG";
inline constexpr std::string_view rain = "RainBG";
inline constexpr std::string_view snow = "SnowBG";
inline constexpr std::string_view haze = "HazeBG";
inline constexpr std::string_view foggy = "FoggyBG";
inline constexpr std::string_view sand = "SandBG";
inline constexpr std::string_view clearNight = "ClearNightBG";
inline constexpr std::string_view zhongQiu = "ZhongQiuBG";
inline constexpr std::string_view qiXi = "QiXiBG";
inline constexpr std::string_view duanWu = "DuanWuBG";
inline constexpr std::string_view yuanDan = "YuanDanBG";
} // namespace backgrounds

// Substring tests on the condition exactly as the service sent it (case-sensitive).
bool hasSnow(std::string_view condition); // "雪" or "Snow"
bool hasRain(std::string_view condition); // "雨" or "Rain"

// The picture behind a city page: a festival of the region's local date, else the night sky from
// 17:00 to 05:59 local time, else by the current condition (`weatherNow`). Always one of the twelve.
std::string_view backgroundImage(const Weather &weather, Date instant, std::string_view regionCode);

// Pure black or pure white text over `background`. A page whose background colour is the average
// colour of "CloudBG" (that is, a page showing the cloudy sky) always gets white text, however light
// the picture is; every other colour gets whichever of the two contrasts.
Color textColor(const Pictures &pictures, const Color &background);

} // namespace velmora::ColorManager
