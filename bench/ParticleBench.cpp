// One frame of the particle engine with the densest layer there is: heavy snow, 150 births a second,
// about 525 particles alive. A frame at 60 Hz leaves 16.7 ms for everything; the engine should take
// a few tens of microseconds of it.
#include "app/EmitterManager.h"
#include "app/ParticleEngine.h"
#include "platform/fake/FakePictures.h"
#include "platform/fake/FakeRandom.h"

#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

template <typename Random>
void heavySnowFrame(benchmark::State &state)
{
    fake::FakePictures pictures;
    Random random;
    ParticleEngine engine(*EmitterManager::snowLayer(150, 375, pictures), random);
    for (int i = 0; i < 600; ++i) // ten seconds: the population has settled
        engine.step(1.0 / 60);

    double alive = 0;
    for (auto _ : state) {
        engine.step(1.0 / 60);
        alive += static_cast<double>(engine.particles().size());
        benchmark::DoNotOptimize(engine.particles().data());
    }
    state.counters["alive"] = benchmark::Counter(alive, benchmark::Counter::kAvgIterations);
}

// A sleeping window waking up: one step of an hour.
void heavySnowAfterAnHour(benchmark::State &state)
{
    fake::FakePictures pictures;
    fake::FakeRandom random;
    ParticleEngine engine(*EmitterManager::snowLayer(150, 375, pictures), random);
    for (auto _ : state) {
        engine.step(3600);
        benchmark::DoNotOptimize(engine.particles().data());
    }
}

} // namespace

// The seeded generator of the tests, and the system's source the programs use (one call per draw).
BENCHMARK(heavySnowFrame<fake::FakeRandom>)->Unit(benchmark::kMicrosecond);
BENCHMARK(heavySnowFrame<SystemRandom>)->Unit(benchmark::kMicrosecond);
BENCHMARK(heavySnowAfterAnHour)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
