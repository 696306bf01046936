#pragma once
#include <array>
#include <chrono>
#include <optional>

// The Gregorian days of the six festivals, from ICU's Chinese (lunisolar) calendar. The Chinese calendar
// counts its days in China's time (UTC+8): the days given are civil dates there, wherever the caller is.
namespace velmora::ChineseCalendar {

// The festivals in the order they are tested: 元旦 (1 January), 除夕 (the last day of the Chinese year
// whose first day falls in this Gregorian year), 元夕 (1st month, 15th), 端午 (5th, 5th), 七夕 (7th, 7th),
// 中秋 (8th, 15th). Leap months hold none.
enum Festival { yuandan, chuxi, yuanxi, duanwu, qixi, zhongqiu, festivalCount };

// Each festival's day in the Gregorian year, in the order above; a festival ICU could not place is
// nothing. 1901-2099 come from a table the build writes; other years are computed once and kept for
// the rest of the run (safe from any thread).
using FestivalDays = std::array<std::optional<std::chrono::month_day>, festivalCount>;
FestivalDays festivalDays(std::chrono::year year);

} // namespace velmora::ChineseCalendar
