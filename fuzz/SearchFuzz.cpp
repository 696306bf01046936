// The city search's reader on arbitrary bytes. Whatever arrives, nothing crashes, every result is a
// city with a weather, and at most one error dialog is shown per answer.
#include "app/AddCityViewController.h"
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

    AddCityViewController search(fakes->platform);
    search.setHost(*host);
    search.parseDictionary(*value);
    if (host->alerts.size() > 1)
        __builtin_trap();
    host->alerts.clear();
    for (const auto &city : search.citys)
        if (!city || !city->cityWeather)
            __builtin_trap();
    for (int row = 0; row < search.rowCount(); ++row)
        (void)search.rowText(row);
    return 0;
}
