#pragma once
#include "platform/Date.h"
#include "poetry/TimeZone.h"

#include <date/date.h>

#include <string>
#include <string_view>

// The traditional double hours (子时 … 亥时), the festival names that replace them on festival days,
// day and night, and the region code of a city.
namespace velmora::ChineseTimeManager {

// "CN" Asia/Shanghai, "DE" Europe/Berlin, anything else the device's zone (TZ, else /etc/localtime).
// Zones are looked up once per run, each from its own file. Null only when no zone database is
// installed; every operation below then reads the time as UTC.
const TimeZone *timeZoneForRegion(std::string_view regionCode);

// The zone a TZ value names (a zone name, optionally after ':', or a path under a zoneinfo folder),
// else the system's zone (/etc/localtime), else UTC. Never throws; null only without a zone database.
// timeZoneForRegion uses it once with the process's TZ.
const TimeZone *deviceTimeZone(const char *tzValue);

// The region zone's offset from GMT at the instant, daylight saving included (zero without a zone).
std::chrono::seconds utcOffset(Date instant, std::string_view regionCode);

// The instant's local wall-clock time in the region's zone, written as if it were GMT:
// "yyyy-MM-dd HH:mm:ss +0000". Year at characters 0-3, month 5-6, day 8-9, hour 11-12.
std::string localDateTimeText(Date instant, std::string_view regionCode);

std::string shichenName(Date instant, std::string_view regionCode);
std::string shichenDescription(std::string_view name);
bool isNight(Date instant, std::string_view regionCode);
// The first two UTF-16 units of the ID, as UTF-8.
std::string regionCodeForCityID(std::string_view cityID);

} // namespace velmora::ChineseTimeManager
