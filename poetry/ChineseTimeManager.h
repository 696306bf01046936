#pragma once
#include "platform/Date.h"

#include <date/tz.h>

#include <string>
#include <string_view>

// The traditional double hours (子时 … 亥时), the festival names that replace them on festival days,
// day and night, and the region code of a city.
namespace velmora::ChineseTimeManager {

// "CN" Asia/Shanghai, "DE" Europe/Berlin, anything else the device's zone (TZ, else /etc/localtime).
const date::time_zone *timeZoneForRegion(std::string_view regionCode);

std::string shichenName(Date instant, std::string_view regionCode);
std::string shichenDescription(std::string_view name);
bool isNight(Date instant, std::string_view regionCode);
// The first two UTF-16 units of the ID, as UTF-8.
std::string regionCodeForCityID(std::string_view cityID);

} // namespace velmora::ChineseTimeManager
