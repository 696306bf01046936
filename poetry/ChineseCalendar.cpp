#include "poetry/ChineseCalendar.h"

#include "poetry/icu/ChineseCalendarIcu.h"

#include <map>
#include <mutex>

namespace velmora::ChineseCalendar {
namespace {

using namespace std::chrono;

// Gregorian years 1901-2099, each festival as month * 100 + day (0: none that year), in the order of
// `Festival` after 元旦: written by the build from ICU's calendar (velmora-festival-table).
struct TabulatedYear {
    unsigned short days[festivalCount - 1];
};
constexpr TabulatedYear table[] = {
#include "FestivalTable.inc"
};
constexpr int firstYear = 1901;
static_assert(std::size(table) == 2099 - firstYear + 1);

std::optional<FestivalDays> tabulated(year gregorianYear)
{
    const int index = static_cast<int>(gregorianYear) - firstYear;
    if (index < 0 || index >= static_cast<int>(std::size(table)))
        return std::nullopt;
    FestivalDays found{};
    found[yuandan] = January / 1;
    for (int f = 1; f < festivalCount; ++f)
        if (const unsigned packed = table[index].days[f - 1]; packed != 0)
            found[f] = month{packed / 100} / day{packed % 100};
    return found;
}

} // namespace

FestivalDays festivalDays(year gregorianYear)
{
    // The table holds the years anyone will see; ICU's calendar (its data alone is a few megabytes
    // of memory, and a year costs tenths of a millisecond of astronomy) is opened only for others,
    // and each such year is worked out once.
    if (auto found = tabulated(gregorianYear))
        return *found;
    static std::mutex lock;
    static std::map<int, FestivalDays> years;
    const std::lock_guard guard(lock);
    const int key = static_cast<int>(gregorianYear);
    if (const auto it = years.find(key); it != years.end())
        return it->second;
    return years.emplace(key, computedFestivalDays(gregorianYear)).first->second;
}

} // namespace velmora::ChineseCalendar
