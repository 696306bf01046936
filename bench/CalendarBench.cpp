// What a city page pays each second to name the double hour, and what a forecast row pays for its date.
#include "core/WeatherDisplayManager.h"
#include "poetry/ChineseTimeManager.h"
#include "poetry/PoemCalendar.h"

#include <benchmark/benchmark.h>

using namespace velmora;

namespace {
const Date someInstant{std::chrono::sys_days{std::chrono::year{2016} / 9 / 15} + std::chrono::hours{4}};

void BM_ShichenName(benchmark::State &state, const char *region)
{
    auto instant = someInstant;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ChineseTimeManager::shichenName(instant, region));
        instant += std::chrono::minutes{7};
    }
}
BENCHMARK_CAPTURE(BM_ShichenName, CN, "CN");
BENCHMARK_CAPTURE(BM_ShichenName, DE, "DE");
BENCHMARK_CAPTURE(BM_ShichenName, device, "US");

void BM_ForecastDates(benchmark::State &state)
{
    for (auto _ : state)
        for (int day = 0; day < 6; ++day) {
            const auto date = PoemManager::dateStringAfterDays(someInstant, day, "CN");
            benchmark::DoNotOptimize(PoemManager::weekdayName(date));
            benchmark::DoNotOptimize(WeatherDisplayManager::chineseDateText(date));
        }
}
BENCHMARK(BM_ForecastDates);
} // namespace

BENCHMARK_MAIN();
