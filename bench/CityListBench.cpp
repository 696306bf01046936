// Loading and saving the city list with full weather (a date and a weekday for each forecast day, one
// entry of each other forecast array) at 1,000 and 2,000 cities. A long list must still open and save in a blink (30 ms at 1,000),
// and twice the cities may cost at most 2.2 times as much: nothing in the file format is quadratic.
// "Save" is DataModel::saveCitys as the program runs it after one city's refresh (lock, read and
// merge with the file, archive, write, flush to disk, rename);
// "Archive"/"Unarchive" are the bytes alone, without the disk.
#include "core/DataModel.h"
#include "platform/fake/FakePlatform.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace velmora;

namespace {

const Date stamp = Date(std::chrono::microseconds(1481700000123456LL));

CityList fullList(int count)
{
    static const std::array<const char *, 6> days = {"2016-12-15", "2016-12-16", "2016-12-17",
                                                     "2016-12-18", "2016-12-19", "2016-12-20"};
    static const std::array<const char *, 6> weekdays = {"星期四", "星期五", "星期六", "星期日", "星期一", "星期二"};
    static const std::array<const char *, 6> conditions = {"晴", "多云", "小雨", "阴", "中雪", "雷阵雨"};
    CityList citys;
    citys.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto weather = std::make_shared<Weather>(std::to_string(i % 40 - 5), conditions[i % 6], conditions[(i + 1) % 6],
                                                 conditions[(i + 2) % 6], std::to_string(i % 30 - 10),
                                                 std::to_string(i % 30 + 2), "3-4", "东南风",
                                                 stamp + std::chrono::seconds(i));
        for (std::size_t day = 0; day < forecastLength; ++day) {
            const int shift = i + static_cast<int>(day);
            weather->dateArray.emplace_back(days[day % days.size()]);
            weather->dateArray.emplace_back(weekdays[day % weekdays.size()]);
            weather->weatherArray.emplace_back(conditions[static_cast<std::size_t>(shift) % conditions.size()]);
            weather->minTempArray.push_back(std::to_string(shift % 25 - 10));
            weather->maxTempArray.push_back(std::to_string(shift % 25 + 3));
        }
        auto city = std::make_shared<City>("城市" + std::to_string(i), "CN" + std::to_string(101010100 + i * 100), weather);
        city->firstTime = i % 2 == 0;
        citys.push_back(std::move(city));
    }
    return citys;
}

// A private folder beside the build, so the disk is the one the programs would use.
struct Home {
    std::filesystem::path path;
    Home()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Home() { std::filesystem::remove_all(path); }
};

void countersFor(benchmark::State &state, std::size_t bytes)
{
    state.counters["cities"] = static_cast<double>(state.range(0));
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

void BM_SaveCitys(benchmark::State &state)
{
    Home home;
    fake::FakePlatform fakes(home.path);
    DataModel model(fakes.platform);
    model.citys = fullList(static_cast<int>(state.range(0)));
    model.saveCitys();
    std::size_t refreshes = 0;
    for (auto _ : state) {
        // A save writes only what changed: one city's weather, as after a refresh.
        model.citys[refreshes % model.citys.size()]->cityWeather->tempNow = std::to_string(refreshes);
        ++refreshes;
        if (!model.saveCitys())
            state.SkipWithError("the list was not saved");
    }
    countersFor(state, std::filesystem::file_size(model.dataFilePath()));
}

void BM_LoadCitys(benchmark::State &state)
{
    Home home;
    fake::FakePlatform fakes(home.path);
    DataModel model(fakes.platform);
    model.citys = fullList(static_cast<int>(state.range(0)));
    model.saveCitys();
    for (auto _ : state) {
        model.citys.clear();
        model.loadCitys();
        benchmark::DoNotOptimize(model.citys.data());
    }
    if (model.citys.size() != static_cast<std::size_t>(state.range(0)))
        state.SkipWithError("the list was not loaded");
    countersFor(state, std::filesystem::file_size(model.dataFilePath()));
}

void BM_ArchiveCitys(benchmark::State &state)
{
    const CityList citys = fullList(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string archive = archiveCitys(citys);
        bytes = archive.size();
        benchmark::DoNotOptimize(archive.data());
    }
    countersFor(state, bytes);
}

void BM_UnarchiveCitys(benchmark::State &state)
{
    const std::string archive = archiveCitys(fullList(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        CityList citys = unarchiveCitys(archive);
        benchmark::DoNotOptimize(citys.data());
    }
    countersFor(state, archive.size());
}

} // namespace

BENCHMARK(BM_SaveCitys)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCitys)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveCitys)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnarchiveCitys)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
