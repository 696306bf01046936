// The city list file on arbitrary bytes: it is refused with ArchiveError or read whole, never a crash;
// and a list that was read saves and reads back as the same list.
#include "core/City.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace velmora;

namespace {
bool same(const City &a, const City &b)
{
    const Weather &x = *a.cityWeather;
    const Weather &y = *b.cityWeather;
    return a.cityName == b.cityName && a.cityID == b.cityID && a.firstTime == b.firstTime
        && a.isLocation == b.isLocation && x.tempNow == y.tempNow && x.weatherNow == y.weatherNow
        && x.weatherToday == y.weatherToday && x.weatherTonight == y.weatherTonight
        && x.minTempToday == y.minTempToday && x.maxTempToday == y.maxTempToday && x.windSCToday == y.windSCToday
        && x.windDirectionToday == y.windDirectionToday && x.dateArray == y.dateArray
        && x.weatherArray == y.weatherArray && x.minTempArray == y.minTempArray && x.maxTempArray == y.maxTempArray;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    CityList citys;
    try {
        citys = unarchiveCitys(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const ArchiveError &) {
        return 0;
    }
    for (const auto &city : citys)
        if (!city || !city->cityWeather)
            __builtin_trap();
    const CityList again = unarchiveCitys(archiveCitys(citys));
    if (again.size() != citys.size())
        __builtin_trap();
    for (std::size_t i = 0; i < citys.size(); ++i)
        if (!same(*citys[i], *again[i]))
            __builtin_trap();
    return 0;
}
