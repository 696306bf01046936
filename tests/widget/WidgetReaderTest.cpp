#include "widget/WidgetReader.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace velmora;
using Status = WidgetReader::Answer::Status;

namespace {

TEST(WidgetReaderTest, ReadsTheFirstCityOfARecordedAnswer)
{
    const auto text = test::readText(std::filesystem::path(VELMORA_TEST_DIR) / "data" / "shanghai-answer.json");
    const auto answer = JsonValue::parse(text);
    ASSERT_TRUE(answer);
    const auto read = WidgetReader::read(*answer);
    EXPECT_EQ(read.status, Status::ok);
    EXPECT_EQ(read.now.tempNow, "18");
    EXPECT_EQ(read.now.weatherCode, "101");
    EXPECT_EQ(read.tempTodayString, "12/25");
}

TEST(WidgetReaderTest, MissingOrMistypedFieldsReadAsEmpty)
{
    struct Case {
        const char *json;
        Status status;
        const char *tempNow;
        const char *code;
        const char *range;
    };
    const Case cases[] = {
        {R"({"HeWeather data service 3.0":[{"status":"ok"}]})", Status::ok, "", "", "/"},
        {R"({"HeWeather data service 3.0":[{"status":"ok","now":{"tmp":23,"cond":"101"},"daily_forecast":[{"tmp":{"max":"25"}}]}]})",
         Status::ok, "", "", "/25"},
        {R"({"HeWeather data service 3.0":[{"status":"ok","now":{"tmp":"-3","cond":{"code":"400"}},"daily_forecast":[]}]})",
         Status::ok, "-3", "400", "/"},
        {R"({"HeWeather data service 3.0":[{"status":"ok","now":{"tmp":"7"}},{"status":"ok","now":{"tmp":"9"}}]})",
         Status::ok, "7", "", "/"},
        {R"({"HeWeather data service 3.0":[{"status":"no more requests"}]})", Status::noMoreRequests, "", "", ""},
        {R"({"HeWeather data service 3.0":[{"status":"unknown city"}]})", Status::other, "", "", ""},
        {R"({"HeWeather data service 3.0":[{"now":{"tmp":"7"}}]})", Status::other, "", "", ""},
        {R"({"HeWeather data service 3.0":[]})", Status::other, "", "", ""},
        {R"({"HeWeather data service 3.0":{"status":"ok"}})", Status::other, "", "", ""},
        {R"({"status":"ok"})", Status::other, "", "", ""},
        {R"(["ok"])", Status::other, "", "", ""},
        // Longer than anything the service sends: nothing of it is used (and so nothing cached).
        {R"({"HeWeather data service 3.0":[{"status":"ok","now":{"tmp":"12345678901234567"}}]})", Status::other, "", "", ""},
        {R"({"HeWeather data service 3.0":[{"status":"ok","now":{"tmp":"7","cond":{"code":"10000000000000000"}}}]})",
         Status::other, "", "", ""},
        {R"({"HeWeather data service 3.0":[{"status":"ok","daily_forecast":[{"tmp":{"min":"1","max":"99999999999999999"}}]}]})",
         Status::other, "", "", ""},
        {R"({"HeWeather data service 3.0":[{"status":"ok","now":{"tmp":"-123456789012345"}}]})", Status::ok,
         "-123456789012345", "", "/"},
    };
    for (const auto &c : cases) {
        const auto answer = JsonValue::parse(c.json);
        ASSERT_TRUE(answer) << c.json;
        const auto read = WidgetReader::read(*answer);
        EXPECT_EQ(read.status, c.status) << c.json;
        EXPECT_EQ(read.now.tempNow, c.tempNow) << c.json;
        EXPECT_EQ(read.now.weatherCode, c.code) << c.json;
        EXPECT_EQ(read.tempTodayString, c.range) << c.json;
    }
}

} // namespace
