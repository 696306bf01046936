// The widget's reader on arbitrary bytes: nothing crashes, and only an "ok" answer carries values.
#include "widget/WidgetReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto value = JsonValue::parse(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!value)
        return 0;
    const WidgetReader::Answer answer = WidgetReader::read(*value);
    if (answer.status != WidgetReader::Answer::Status::ok
        && (!answer.now.tempNow.empty() || !answer.now.weatherCode.empty() || !answer.tempTodayString.empty()))
        __builtin_trap();
    if (answer.status == WidgetReader::Answer::Status::ok && answer.tempTodayString.find('/') == std::string::npos)
        __builtin_trap();
    return 0;
}
