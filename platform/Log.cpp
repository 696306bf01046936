#include "Log.h"

#include "PrintableText.h"

#include <cstdio>
#include <string>

namespace velmora {

namespace {
std::function<void(std::string_view)> &sink()
{
    static std::function<void(std::string_view)> current;
    return current;
}
} // namespace

void logLine(std::string_view line)
{
    if (auto &s = sink()) {
        s(line);
        return;
    }
    // A line may quote outside text (an identifier from the service); the console is a terminal.
    std::string text = "velmora: ";
    text.append(printableText(line));
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
}

LogCapture::LogCapture(std::function<void(std::string_view)> newSink)
    : previous_(std::move(sink()))
{
    sink() = std::move(newSink);
}

LogCapture::~LogCapture()
{
    sink() = std::move(previous_);
}

} // namespace velmora
