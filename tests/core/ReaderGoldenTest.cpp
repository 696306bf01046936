// The two readers of the weather service's answers against recorded and hand-made answers: each
// answer in golden/<reader>/<name>.json, what the reader makes of it in <name>.expected beside it.
// Run with VELMORA_UPDATE_GOLDEN=1 to write the .expected files afresh, then read the difference.
#include "core/SearchReader.h"
#include "core/WeatherReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace velmora;
namespace fs = std::filesystem;

namespace {

const fs::path goldenRoot = fs::path(VELMORA_TEST_DIR) / "golden";

std::string slurp(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<fs::path> answers(const std::string &reader)
{
    std::vector<fs::path> out;
    for (const auto &entry : fs::directory_iterator(goldenRoot / reader))
        if (entry.path().extension() == ".json")
            out.push_back(entry.path());
    std::ranges::sort(out);
    return out;
}

// Compares `rendered` with the .expected file beside `answer`, or writes it when asked to.
void checkGolden(const fs::path &answer, const std::string &rendered)
{
    fs::path expected = answer;
    expected.replace_extension(".expected");
    if (std::getenv("VELMORA_UPDATE_GOLDEN")) {
        std::ofstream(expected, std::ios::binary) << rendered;
        return;
    }
    ASSERT_TRUE(fs::exists(expected)) << expected << " is missing; run with VELMORA_UPDATE_GOLDEN=1";
    EXPECT_EQ(rendered, slurp(expected)) << answer.filename();
}

std::string shown(const std::optional<std::string> &text)
{
    return text ? "\"" + *text + "\"" : "(none)";
}

// 21 May 2016 in the city's zone; weekdays from the civil calendar.
class May21 final : public WeatherReader::ForecastCalendar {
public:
    std::string todayDayOfMonth() const override { return "21"; }
    std::string dateAfterDays(int days) const override
    {
        using namespace std::chrono;
        const year_month_day day{sys_days{2016y / May / 21} + std::chrono::days{days}};
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                      static_cast<unsigned>(day.day()));
        return text;
    }
    std::string weekdayName(std::string_view date) const override
    {
        using namespace std::chrono;
        static constexpr const char *names[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
        const int y = std::stoi(std::string(date.substr(0, 4)));
        const unsigned m = static_cast<unsigned>(std::stoi(std::string(date.substr(5, 2))));
        const unsigned d = static_cast<unsigned>(std::stoi(std::string(date.substr(8, 2))));
        return names[weekday(sys_days{year{y} / month{m} / day{d}}).c_encoding()];
    }
};

std::string render(const WeatherReader::Answer &answer)
{
    static constexpr const char *outcomes[] = {"complete", "noMoreRequests", "badStatus", "malformed"};
    std::ostringstream out;
    out << "outcome: " << outcomes[static_cast<int>(answer.outcome)] << "\n";
    if (!answer.status.empty())
        out << "status: \"" << answer.status << "\"\n";
    for (std::size_t i = 0; i < answer.updates.size(); ++i) {
        const auto &update = answer.updates[i];
        out << "element " << i << "\n";
        if (update.aqiText)
            out << "  aqiText: \"" << *update.aqiText << "\"\n";
        if (const auto &now = update.now)
            out << "  now: tmp \"" << now->tempNow << "\", cond \"" << now->weatherNow << "\", wind \""
                << now->windDirectionToday << "\" \"" << now->windSCToday << "\"\n";
        if (const auto &forecast = update.forecast) {
            const auto &today = forecast->today;
            out << "  today: day \"" << today.weatherToday << "\", night \"" << today.weatherTonight << "\", \""
                << today.minTempToday << "\" to \"" << today.maxTempToday << "\"\n";
            for (std::size_t d = 0; d < forecast->weatherArray.size(); ++d)
                out << "  day " << d + 1 << ": " << forecast->dateArray.at(2 * d) << " " << forecast->dateArray.at(2 * d + 1)
                    << ", \"" << forecast->weatherArray[d] << "\", \"" << forecast->minTempArray.at(d) << "\" to \""
                    << forecast->maxTempArray.at(d) << "\"\n";
        }
    }
    return out.str();
}

std::string render(const std::optional<std::vector<SearchReader::Place>> &places)
{
    if (!places)
        return "refused\n";
    std::ostringstream out;
    for (std::size_t i = 0; i < places->size(); ++i) {
        const auto &place = (*places)[i];
        out << "place " << i << (place.named() ? "" : " (unnamed)") << "\n";
        out << "  status: " << shown(place.status) << "\n";
        out << "  name: " << shown(place.name) << ", id: " << shown(place.id) << "\n";
        if (place.coordinate)
            out << "  at: " << place.coordinate->latitude << ", " << place.coordinate->longitude << "\n";
        if (const auto &now = place.now)
            out << "  now: tmp \"" << now->tempNow << "\", cond \"" << now->weatherNow << "\", wind \""
                << now->windDirectionToday << "\" \"" << now->windSCToday << "\"\n";
        if (const auto &today = place.today)
            out << "  today: day \"" << today->weatherToday << "\", night \"" << today->weatherTonight << "\", \""
                << today->minTempToday << "\" to \"" << today->maxTempToday << "\"\n";
    }
    if (places->empty())
        out << "no places\n";
    return out.str();
}

// Every answer of one reader's folder through `readAndRender`.
template <typename ReadAndRender>
void checkEveryAnswer(const std::string &reader, ReadAndRender readAndRender)
{
    const auto files = answers(reader);
    ASSERT_FALSE(files.empty());
    for (const auto &file : files) {
        SCOPED_TRACE(file.filename().string());
        const auto json = JsonValue::parse(slurp(file));
        ASSERT_TRUE(json) << "not JSON";
        checkGolden(file, readAndRender(*json));
    }
}

TEST(ReaderGolden, WeatherAnswers)
{
    checkEveryAnswer("weather", [](const JsonValue &json) { return render(WeatherReader::read(json, May21())); });
}

TEST(ReaderGolden, SearchAnswers)
{
    checkEveryAnswer("search", [](const JsonValue &json) { return render(SearchReader::read(json)); });
}

TEST(SearchReader, SearchNameTrimsSpacesAndOneTrailingCityWord)
{
    const std::pair<std::string, std::string> cases[] = {
        {"北京市", "北京"},
        {" 北京市 ", "北京"},
        {"\u3000上海\u3000", "上海"},
        {" \u3000 杭州市\t\u3000", "杭州"},
        {"市", ""},
        {"市市", "市"},          // only one is dropped
        {"香港", "香港"},
        {"市中区", "市中区"},    // a leading 市 is part of the name
        {"  ", ""},
        {"", ""},
        {"beijing ", "beijing"},
    };
    for (const auto &[typed, sent] : cases)
        EXPECT_EQ(SearchReader::searchName(typed), sent) << "[" << typed << "]";
}

} // namespace
