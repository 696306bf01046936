// What naming one fix costs with the offline geocoder's latitude-sorted index, against a plain scan
// of every city with the same distance formula; and what the first request pays to read the table.
#include "platform/NearestCityGeocoder.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeRunLoop.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

using namespace velmora;

namespace {

const std::filesystem::path dataDir = std::filesystem::path(VELMORA_SOURCE_DIR) / "resources" / "data";

// Fixes spread over China and its seas, some far from any city.
std::vector<Coordinate> fixes()
{
    std::vector<Coordinate> out;
    for (double lat = 18; lat < 54; lat += 1.7)
        for (double lon = 74; lon < 135; lon += 2.3)
            out.push_back({lat, lon});
    return out;
}

void BM_IndexedLookUp(benchmark::State &state)
{
    fake::FakeClock clock;
    fake::FakeRunLoop runLoop{clock};
    NearestCityGeocoder geocoder(runLoop, dataDir);
    const auto points = fixes();
    benchmark::DoNotOptimize(geocoder.lookUp(points[0])); // the table is read outside the loop
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(geocoder.lookUp(points[i]));
        i = (i + 1) % points.size();
    }
}
BENCHMARK(BM_IndexedLookUp);

// The floor to beat: haversine against every row with coordinates.
void BM_PlainScan(benchmark::State &state)
{
    struct Row {
        double lat, lon;
    };
    std::vector<Row> rows;
    std::ifstream table(dataDir / "cities.csv");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::stringstream fields(line);
        std::string f[6];
        for (auto &field : f)
            std::getline(fields, field, ',');
        if (!f[4].empty() && !f[5].empty())
            rows.push_back({std::stod(f[4]), std::stod(f[5])});
    }
    const auto points = fixes();
    const auto rad = [](double d) { return d * std::numbers::pi / 180; };
    std::size_t i = 0;
    for (auto _ : state) {
        const Coordinate &at = points[i];
        double best = 1e9;
        for (const Row &r : rows) {
            const double h = std::pow(std::sin(rad(r.lat - at.latitude) / 2), 2)
                + std::cos(rad(at.latitude)) * std::cos(rad(r.lat)) * std::pow(std::sin(rad(r.lon - at.longitude) / 2), 2);
            best = std::min(best, 2 * 6371.0088 * std::asin(std::sqrt(h)));
        }
        benchmark::DoNotOptimize(best);
        i = (i + 1) % points.size();
    }
}
BENCHMARK(BM_PlainScan);

void BM_FirstRequestReadsTheTable(benchmark::State &state)
{
    fake::FakeClock clock;
    fake::FakeRunLoop runLoop{clock};
    for (auto _ : state) {
        NearestCityGeocoder geocoder(runLoop, dataDir);
        benchmark::DoNotOptimize(geocoder.lookUp({39.9, 116.4}));
    }
}
BENCHMARK(BM_FirstRequestReadsTheTable)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
