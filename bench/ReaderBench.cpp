// What reading one typical weather answer into a city costs, next to its floor: a bare simdjson DOM
// parse of the same bytes that pulls out the same strings. Reading should stay within 3x of the floor.
#include "app/DataViewController.h"
#include "platform/fake/FakeHost.h"
#include "platform/fake/FakePlatform.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <fstream>
#include <initializer_list>
#include <sstream>

using namespace velmora;

namespace {

std::string typicalAnswer()
{
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/tests/app/data/beijing-answer.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Midday in Beijing on the answer's first day, so its own forecast dates are used.
const Date middayInBeijing{std::chrono::sys_days{std::chrono::year{2016} / 5 / 21} + std::chrono::hours{4}};

void BM_ReadAnswer(benchmark::State &state)
{
    const std::string bytes = typicalAnswer();
    fake::FakePlatform fakes;
    fakes.clock.set(middayInBeijing);
    fake::FakeHost host;
    DataViewController page(fakes.platform, host, std::make_shared<City>("北京", "CN101010100", Weather::blank(middayInBeijing)));
    page.viewDidLoad();
    for (auto _ : state) {
        auto value = JsonValue::parse(bytes);
        page.parseDictionary(*value);
        benchmark::DoNotOptimize(page.city->cityWeather->dateArray.data());
    }
    if (page.city->cityWeather->dateArray.size() != 12 || !host.alerts.empty())
        state.SkipWithError("the answer was not read");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadAnswer);

// The same fields into strings with the plainest simdjson code: one reused parser, no checks beyond
// simdjson's own error codes.
bool field(simdjson::dom::element value, std::initializer_list<std::string_view> path, std::vector<std::string> &out)
{
    for (std::string_view key : path)
        if (value.at_key(key).get(value) != simdjson::SUCCESS)
            return false;
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS)
        return false;
    out.emplace_back(text);
    return true;
}

void BM_SimdjsonFloor(benchmark::State &state)
{
    const std::string bytes = typicalAnswer();
    simdjson::dom::parser parser;
    std::vector<std::string> out;
    out.reserve(40);
    bool ok = true;
    for (auto _ : state) {
        out.clear();
        simdjson::dom::element root;
        simdjson::dom::array elements;
        if (parser.parse(bytes.data(), bytes.size()).get(root) != simdjson::SUCCESS
            || root.at_key("HeWeather data service 3.0").get(elements) != simdjson::SUCCESS) {
            ok = false;
            break;
        }
        for (simdjson::dom::element element : elements) {
            ok &= field(element, {"status"}, out);
            ok &= field(element, {"now", "tmp"}, out);
            ok &= field(element, {"now", "cond", "txt"}, out);
            ok &= field(element, {"now", "wind", "dir"}, out);
            ok &= field(element, {"now", "wind", "sc"}, out);
            ok &= field(element, {"aqi", "city", "qlty"}, out);
            ok &= field(element, {"aqi", "city", "aqi"}, out);
            simdjson::dom::array days;
            if (element.at_key("daily_forecast").get(days) != simdjson::SUCCESS) {
                ok = false;
                continue;
            }
            std::size_t i = 0;
            for (simdjson::dom::element day : days) {
                if (i == 0)
                    ok &= field(day, {"cond", "txt_n"}, out);
                ok &= field(day, {"date"}, out);
                ok &= field(day, {"cond", "txt_d"}, out);
                ok &= field(day, {"tmp", "min"}, out);
                ok &= field(day, {"tmp", "max"}, out);
                if (++i == 7)
                    break;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    if (!ok || out.size() != 36)
        state.SkipWithError("the answer was not read");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_SimdjsonFloor);

} // namespace

BENCHMARK_MAIN();
