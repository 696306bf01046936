// The current-location search's reader on arbitrary bytes: whatever arrives, nothing crashes, the
// list keeps its cities, at most one of them is the location city, and that city has a name and an
// identifier (it could never be refreshed or shown otherwise).
#include "app/RootViewController.h"
#include "core/DataModel.h"
#include "platform/fake/FakeHost.h"
#include "platform/fake/FakePlatform.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto value = JsonValue::parse(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!value)
        return 0;

    fake::FakePlatform fakes;
    fake::FakeHost host;
    DataModel model(fakes.platform);
    auto weather = std::make_shared<Weather>("0", "", "", "", "", "", "", "", fakes.clock.now());
    model.citys = {std::make_shared<City>("北京", "CN101010100", weather)};
    RootViewController root(fakes.platform, host, model);
    // Pages shown after a change may refresh; they get a failed answer, not a fault of the fake.
    for (int i = 0; i < 4; ++i)
        fakes.http.fail();

    for (int round = 0; round < 2; ++round) { // the second answer renames the city the first added
        root.parseDictionary(*value);
        const auto locations = std::ranges::count_if(model.citys, [](const CityRef &c) { return c->isLocation; });
        if (model.citys.empty() || model.citys.size() > 2 || locations > 1)
            __builtin_trap();
        for (const CityRef &city : model.citys)
            if (city->isLocation && (city->cityName.empty() || city->cityID.empty() || model.citys.front() != city))
                __builtin_trap();
    }
    return 0;
}
