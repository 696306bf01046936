#pragma once
#include "PoemCatalogue.h"

#include "core/Weather.h"
#include "platform/Date.h"
#include "platform/Random.h"
#include "platform/SettingsStore.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Which couplet a city page shows. Stateless: every draw is fresh from the random source handed in,
// so the same couplet may come twice in a row. (The calendar operations of PoemManager live in
// PoemCalendar.h.)
namespace velmora::PoemManager {

// The classes of a current condition that decide the upper couplet, tested in this order.
enum class ConditionClass { snow, rain, sandDust, fogHaze, other };

// Plain case-sensitive substring tests: "雪"/"Snow", then "雨"/"Rain", then "沙"/"尘", then "雾"/"霾".
ConditionClass conditionClass(std::string_view condition);

// The integer value of a temperature text: leading white space skipped, an optional sign, the leading
// decimal digits; the rest is ignored and a text without leading digits counts as 0. Values beyond
// the range of int are held at its ends.
int temperatureValue(std::string_view tempNow);

// The table the upper couplet is drawn from: the festival of the day in China time (kinds 11 … 16),
// else by temperature band, condition class and the month in China time.
const CoupletTable &tableForWeather(const Weather &weather, Date now);

// A couplet drawn uniformly from tableForWeather.
Couplet coupletForWeather(const Weather &weather, Date now, RandomSource &random);

// A kind drawn uniformly from `kinds` (repeats count), then a couplet uniformly from its table, so
// every listed kind is equally likely whatever its size. An empty list means every kind.
Couplet randomCouplet(std::span<const std::int64_t> kinds, RandomSource &random);

// A couplet of kind 9 (世相・达觀), the default lower couplet.
Couplet randomDaguanCouplet(RandomSource &random);

// The kind list stored under `key`; an empty (or missing) list is replaced by 0 … 16, which is
// written back under `key` and flushed, since an empty selection means every kind.
std::vector<std::int64_t> storedKindsOrAll(SettingsStore &store, std::string_view key);

// What a city page shows. Upper: with "CustomPoem" on, drawn from "AbovePoemKindsArray", else chosen
// by weather and date; vertical form. Lower: with "CustomPoem" on, drawn from "BottomPoemKindsArray",
// else 世相・达觀; horizontal form (every line break removed).
Couplet upperCouplet(SettingsStore &store, const Weather &weather, Date now, RandomSource &random);
Couplet lowerCouplet(SettingsStore &store, RandomSource &random);

// A stored line written horizontally: every "\n" removed, so a pause row simply disappears.
std::string horizontalLine(std::string_view verticalLine);

} // namespace velmora::PoemManager
