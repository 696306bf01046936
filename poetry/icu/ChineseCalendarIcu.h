#pragma once
#include "poetry/ChineseCalendar.h"

// The festivals' days worked out by ICU's Chinese calendar, mended where ICU and the published
// calendar part. The build tabulates the years most people live in from it (velmora-festival-table);
// the program asks ICU itself only for years outside the table.
namespace velmora::ChineseCalendar {

// ICU's days for the Gregorian year, corrected; yuandan alone when this ICU has no Chinese calendar.
// Safe from any thread (one calendar, used under a lock).
FestivalDays computedFestivalDays(std::chrono::year year);

} // namespace velmora::ChineseCalendar
