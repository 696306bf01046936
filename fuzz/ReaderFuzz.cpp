// The city page's reader on arbitrary bytes: through the JSON layer into a city's weather. Whatever
// arrives, nothing crashes and the record is either left alone or written whole.
#include "app/DataViewController.h"
#include "core/Weather.h"
#include "platform/fake/FakeHost.h"
#include "platform/fake/FakePlatform.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static fake::FakePlatform *fakes = new fake::FakePlatform();
    static fake::FakeHost *host = new fake::FakeHost();

    const auto value = JsonValue::parse(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!value)
        return 0;

    DataViewController page(fakes->platform, *host, std::make_shared<City>("北京", "CN101010100", Weather::blank(fakes->clock.now())));
    page.viewDidLoad();
    page.parseDictionary(*value);
    host->alerts.clear();

    const Weather &weather = *page.city->cityWeather;
    const bool forecastWhole = weather.dateArray.size() == 2 * forecastLength
        && weather.weatherArray.size() == forecastLength && weather.minTempArray.size() == forecastLength
        && weather.maxTempArray.size() == forecastLength;
    const bool forecastUntouched = weather.dateArray.empty() && weather.weatherArray.empty()
        && weather.minTempArray.empty() && weather.maxTempArray.empty();
    if (!forecastWhole && !forecastUntouched)
        __builtin_trap();
    return 0;
}
