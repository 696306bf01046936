// What a city page pays each second to name the double hour, what a forecast row pays for its date,
// and what the festival days cost: a year's days worked out once, then looked up.
#include "core/Weather.h"
#include "core/WeatherDisplayManager.h"
#include "poetry/ChineseCalendar.h"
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
        for (int day = 0; day < static_cast<int>(forecastLength); ++day) {
            const auto date = PoemManager::dateStringAfterDays(someInstant, day, "CN");
            benchmark::DoNotOptimize(PoemManager::weekdayName(date));
            benchmark::DoNotOptimize(WeatherDisplayManager::chineseDateText(date));
        }
}
BENCHMARK(BM_ForecastDates);

// The six festival tests on one date, as the poem choice runs them on every draw (the year's days
// are kept after the first call).
void BM_FestivalTests(benchmark::State &state)
{
    for (auto _ : state) {
        bool any = false;
        for (const auto test : {PoemManager::isYuandan, PoemManager::isChuxi, PoemManager::isYuanxi,
                 PoemManager::isDuanwu, PoemManager::isQixi, PoemManager::isZhongqiu})
            any = any || test("2026", "09", "24");
        benchmark::DoNotOptimize(any);
    }
}
BENCHMARK(BM_FestivalTests);

// A year never asked for before: what the first page of a run (or of a new year) pays once. Each
// iteration asks for a year no earlier iteration has, so none is served from the kept days.
void BM_FestivalDaysOfANewYear(benchmark::State &state)
{
    static int next = 2100;
    for (auto _ : state)
        benchmark::DoNotOptimize(ChineseCalendar::festivalDays(std::chrono::year{next++}));
}
BENCHMARK(BM_FestivalDaysOfANewYear)->Iterations(200);
} // namespace

BENCHMARK_MAIN();
