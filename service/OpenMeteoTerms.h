#pragma once
#include "service/WeatherSource.h"

#include <optional>
#include <span>

namespace velmora::service {

// How Open-Meteo's numbers become the protocol's codes and wind words.

// The protocol's condition code of a WMO weather code (Open-Meteo's "weather_code"); 999 (未知) for
// a code the table does not know and for a missing value.
int conditionForWmo(std::optional<int> wmo);

// The worst of a stretch of hourly WMO codes: the highest known code, as Open-Meteo ranks its own
// daily code (fog < drizzle < rain < snow < showers < thunder). Unknown and missing codes are skipped;
// nothing when none is left.
std::optional<int> worstWmo(std::span<const std::optional<int>> codes);

// A day's or night's condition code: the worst WMO code, with rain (61, 63, 65) raised to 暴雨 (310),
// 大暴雨 (311) or 特大暴雨 (312) when the day's precipitation reaches 50, 100 or 250 mm.
int dayCondition(std::optional<int> worstWmoCode, std::optional<double> dayPrecipitationMm);

// Beaufort force 0 … 12 of a wind speed in m/s (10 m above ground).
int beaufortForce(double metresPerSecond);

// A wind from Open-Meteo's speed (m/s) and the bearing it comes from (degrees, 0 = north). Calm
// (force 0) has no steady direction.
Wind windFrom(double metresPerSecond, double bearingDegrees);

} // namespace velmora::service
