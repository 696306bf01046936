// What the city page pays for its couplets each time it fills its cells.
#include "poetry/PoemChoice.h"

#include "platform/Random.h"
#include "platform/fake/FakeRandom.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <numeric>
#include <vector>

using namespace velmora;

namespace {

Date chinaNoon(int year, unsigned month, unsigned day)
{
    using namespace std::chrono;
    return Date{sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} + hours{4}};
}

Weather weather(std::string tempNow, std::string weatherNow)
{
    return Weather(std::move(tempNow), std::move(weatherNow), "", "", "", "", "", "", Date{});
}

void coupletForWeatherOrdinaryDay(benchmark::State &state)
{
    const Weather rainy = weather("25", "雷阵雨");
    const Date now = chinaNoon(2017, 7, 20);
    SystemRandom random;
    for (auto _ : state)
        benchmark::DoNotOptimize(PoemManager::coupletForWeather(rainy, now, random));
}
BENCHMARK(coupletForWeatherOrdinaryDay);

void coupletForWeatherFestival(benchmark::State &state)
{
    const Weather clear = weather("9", "晴");
    const Date now = chinaNoon(2016, 9, 15);
    SystemRandom random;
    for (auto _ : state)
        benchmark::DoNotOptimize(PoemManager::coupletForWeather(clear, now, random));
}
BENCHMARK(coupletForWeatherFestival);

// The same with a seeded source: the cost of the choice without the system call for randomness.
void coupletForWeatherSeededRandom(benchmark::State &state)
{
    const Weather rainy = weather("25", "雷阵雨");
    const Date now = chinaNoon(2017, 7, 20);
    fake::FakeRandom random;
    for (auto _ : state)
        benchmark::DoNotOptimize(PoemManager::coupletForWeather(rainy, now, random));
}
BENCHMARK(coupletForWeatherSeededRandom);

void randomCoupletEveryKind(benchmark::State &state)
{
    std::vector<std::int64_t> kinds(17);
    std::iota(kinds.begin(), kinds.end(), 0);
    SystemRandom random;
    for (auto _ : state)
        benchmark::DoNotOptimize(PoemManager::randomCouplet(kinds, random));
}
BENCHMARK(randomCoupletEveryKind);

} // namespace

BENCHMARK_MAIN();
