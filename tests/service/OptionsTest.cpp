#include "service/HttpServer.h"
#include "service/LocalTime.h"
#include "service/Options.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace velmora::service {
namespace {

ParsedOptions parse(std::vector<std::string> arguments) { return parseOptions(arguments); }

TEST(Options, DefaultsListenOnLoopbackAnyPortWithTheClientKeys)
{
    const ParsedOptions parsed = parse({});
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->host, "127.0.0.1");
    EXPECT_EQ(parsed.options->port, 0);
    EXPECT_EQ(parsed.options->settings.primaryKey, "3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95");
    EXPECT_EQ(parsed.options->settings.backupKey, "b6e1d4a8c2f7095e3d1a6b4c8f2e7d03");
    EXPECT_FALSE(parsed.options->settings.primaryAllowance);
    EXPECT_FALSE(parsed.options->settings.pinnedNow);
    EXPECT_FALSE(parsed.options->settings.english);
}

TEST(Options, EveryOptionIsRead)
{
    const ParsedOptions parsed =
        parse({"--host", "::1", "--port=8080", "--data", "/tmp/d", "--now", "2016-05-21T04:00:00Z", "--english",
               "--keys-file", "/tmp/k", "--tls-cert", "c.pem", "--tls-key=k.pem", "--allowance", "3", "--backup-allowance", "0", "--weather",
               "北京=大雪", "--weather=上海=Heavy Rain"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const Options &options = *parsed.options;
    EXPECT_EQ(options.host, "::1");
    EXPECT_EQ(options.port, 8080);
    EXPECT_EQ(options.dataDir, std::filesystem::path("/tmp/d"));
    EXPECT_EQ(options.settings.pinnedNow, parseInstant("2016-05-21T12:00:00+08:00"));
    EXPECT_TRUE(options.settings.english);
    EXPECT_EQ(options.keysFile, std::filesystem::path("/tmp/k"));
    EXPECT_EQ(options.tlsCertificate, std::filesystem::path("c.pem"));
    EXPECT_EQ(options.tlsKey, std::filesystem::path("k.pem"));
    EXPECT_EQ(options.settings.primaryAllowance, 3);
    EXPECT_EQ(options.settings.backupAllowance, 0);
    using Forced = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(options.forced, (Forced{{"北京", "大雪"}, {"上海", "Heavy Rain"}}));
}

TEST(Options, UsageErrorsAreExplained)
{
    struct Case {
        std::vector<std::string> arguments;
        const char *expected;
    };
    const Case cases[] = {
        {{"--host", "0.0.0.0"}, "--public"},
        {{"--host", "192.168.1.4"}, "--public"},
        {{"--port", "70000"}, "--port"},
        {{"--port", "-1"}, "--port"},
        {{"--port"}, "needs a value"},
        {{"--now", "2016-05-21 12:00"}, "--now"},
        {{"--now", "yesterday"}, "--now"},
        {{"--allowance", "lots"}, "--allowance"},
        {{"--keys-file", ""}, "needs a file"},
        {{"--tls-cert", "c.pem"}, "go together"},
        {{"--tls-key", "k.pem"}, "go together"},
        {{"--weather", "北京"}, "CITY=CONDITION"},
        {{"--weather", "=大雪"}, "CITY=CONDITION"},
        {{"--weather", "北京="}, "CITY=CONDITION"},
        {{"--verbose"}, "unknown option"},
        {{"--english=1"}, "unknown option"},
        {{"--upstream", "open-weather"}, "--upstream"},
        {{"--forecast-url", "api.open-meteo.com/v1/forecast"}, "--forecast-url"},
        {{"--air-quality-url", "file:///tmp/air.json"}, "--air-quality-url"},
        {{"--aqi-standard", "2019"}, "--aqi-standard"},
        {{"--cache-minutes", "5"}, "--cache-minutes"},
        {{"--upstream", "open-meteo", "--weather", "北京=大雪"}, "never altered"},
    };
    for (const Case &c : cases) {
        const ParsedOptions parsed = parse(c.arguments);
        EXPECT_FALSE(parsed.options) << c.arguments.front();
        EXPECT_NE(parsed.error.find(c.expected), std::string::npos) << c.arguments.front() << ": " << parsed.error;
    }
    EXPECT_TRUE(parse({"--host", "0.0.0.0", "--public"}).options);
    EXPECT_TRUE(parse({"--help"}).options->help);
}

TEST(Options, KeysOnTheCommandLineAreRefusedWithoutRepeatingThem)
{
    struct Case {
        std::vector<std::string> arguments;
        const char *expected;
    };
    const Case cases[] = {
        {{"--primary-key", "k3y-5ecret"}, "VELMORA_SERVICE_PRIMARY_KEY"},
        {{"--backup-key=k3y-5ecret"}, "VELMORA_SERVICE_BACKUP_KEY"},
        {{"--primary-key=k3y-5ecret"}, "--keys-file"},
        {{"--primary_key=k3y-5ecret"}, "unknown option \"--primary_key\""},
        {{"--port", "0", "k3y-5ecret"}, "argument 3"},
    };
    for (const Case &c : cases) {
        const ParsedOptions parsed = parse(c.arguments);
        EXPECT_FALSE(parsed.options) << c.arguments.front();
        EXPECT_NE(parsed.error.find(c.expected), std::string::npos) << parsed.error;
        EXPECT_EQ(parsed.error.find("k3y-5ecret"), std::string::npos) << parsed.error;
    }
}

TEST(Options, LiveUpstreamOptions)
{
    const ParsedOptions defaults = parse({});
    ASSERT_TRUE(defaults.options);
    EXPECT_EQ(defaults.options->upstream, Upstream::synthetic) << "tests and demos rely on synthetic by default";
    EXPECT_EQ(defaults.options->openMeteo.forecastUrl, "https://api.open-meteo.com/v1/forecast");
    EXPECT_EQ(defaults.options->openMeteo.airQualityUrl, "https://air-quality-api.open-meteo.com/v1/air-quality");
    EXPECT_EQ(defaults.options->openMeteo.aqiStandard, AqiStandard::hj633_2026);
    EXPECT_EQ(defaults.options->openMeteo.cacheFor, std::chrono::minutes(10));

    const ParsedOptions parsed = parse({"--upstream", "open-meteo", "--forecast-url", "http://127.0.0.1:9/v1/forecast",
                                        "--air-quality-url=http://127.0.0.1:9/v1/air-quality", "--aqi-standard", "2012",
                                        "--cache-minutes", "30"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->upstream, Upstream::openMeteo);
    EXPECT_EQ(parsed.options->openMeteo.forecastUrl, "http://127.0.0.1:9/v1/forecast");
    EXPECT_EQ(parsed.options->openMeteo.airQualityUrl, "http://127.0.0.1:9/v1/air-quality");
    EXPECT_EQ(parsed.options->openMeteo.aqiStandard, AqiStandard::hj633_2012);
    EXPECT_EQ(parsed.options->openMeteo.cacheFor, std::chrono::minutes(30));
    EXPECT_EQ(parse({"--upstream", "synthetic"}).options->upstream, Upstream::synthetic);
}

TEST(Options, IdleExitTakesMinutesWithAFraction)
{
    EXPECT_EQ(parse({}).options->idleExit, std::chrono::milliseconds(0)) << "never, unless told";
    struct Case {
        const char *text;
        std::optional<std::chrono::milliseconds> expected; // empty: refused
    };
    const Case cases[] = {
        {"0", std::chrono::milliseconds(0)},      {"15", std::chrono::minutes(15)},
        {"0.05", std::chrono::seconds(3)},        {"1.5", std::chrono::seconds(90)},
        {"-1", std::nullopt},                     {"ten", std::nullopt},
        {"", std::nullopt},                       {"nan", std::nullopt},
        {"inf", std::nullopt},                    {"5m", std::nullopt},
        {"1e9", std::nullopt},
    };
    for (const Case &c : cases) {
        const ParsedOptions parsed = parse({"--idle-exit", c.text});
        if (c.expected) {
            ASSERT_TRUE(parsed.options) << c.text << ": " << parsed.error;
            EXPECT_EQ(parsed.options->idleExit, *c.expected) << c.text;
        } else {
            EXPECT_FALSE(parsed.options) << c.text;
            EXPECT_NE(parsed.error.find("--idle-exit"), std::string::npos) << parsed.error;
        }
    }
}

TEST(Options, EndpointsFromTheEnvironmentUnlessTheOptionsSayOtherwise)
{
    std::map<std::string, std::string> variables;
    const auto parseWith = [&](std::vector<std::string> arguments) {
        return parseOptions(arguments, [&](const char *name) -> std::optional<std::string> {
            const auto found = variables.find(name);
            return found == variables.end() ? std::nullopt : std::optional(found->second);
        });
    };
    variables = {{"VELMORA_FORECAST_URL", "http://127.0.0.1:9/f"}, {"VELMORA_AIR_QUALITY_URL", "http://127.0.0.1:9/a"}};
    ParsedOptions parsed = parseWith({});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->openMeteo.forecastUrl, "http://127.0.0.1:9/f");
    EXPECT_EQ(parsed.options->openMeteo.airQualityUrl, "http://127.0.0.1:9/a");

    parsed = parseWith({"--forecast-url", "http://127.0.0.1:8/f"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->openMeteo.forecastUrl, "http://127.0.0.1:8/f") << "the option wins";
    EXPECT_EQ(parsed.options->openMeteo.airQualityUrl, "http://127.0.0.1:9/a");

    variables = {{"VELMORA_FORECAST_URL", ""}};
    parsed = parseWith({});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->openMeteo.forecastUrl, openMeteoForecastUrl) << "empty counts as unset";
    EXPECT_EQ(parsed.options->openMeteo.airQualityUrl, openMeteoAirQualityUrl);

    variables = {{"VELMORA_AIR_QUALITY_URL", "ftp://example.org/a"}};
    parsed = parseWith({});
    EXPECT_FALSE(parsed.options);
    EXPECT_NE(parsed.error.find("VELMORA_AIR_QUALITY_URL"), std::string::npos) << parsed.error;
    EXPECT_TRUE(parseWith({"--air-quality-url", "http://127.0.0.1:9/a"}).options)
        << "an unusable variable the option replaces is never read";
}

TEST(Options, LoopbackAddresses)
{
    for (const char *address : {"127.0.0.1", "127.1.2.3", "::1", "localhost", "::ffff:127.0.0.1"})
        EXPECT_TRUE(isLoopbackAddress(address)) << address;
    for (const char *address : {"0.0.0.0", "10.0.0.1", "128.0.0.1", "::", "", "example.org", "::ffff:10.0.0.1",
                                "127.0.0.1.example.org"})
        EXPECT_FALSE(isLoopbackAddress(address)) << address;
}

TEST(Options, InstantsNeedAnOffset)
{
    const auto utc = [](int y, unsigned m, unsigned d, int h, int min, int s) {
        return Date(date::sys_days(date::year(y) / date::month(m) / date::day(d)) + std::chrono::hours(h)
                    + std::chrono::minutes(min) + std::chrono::seconds(s));
    };
    const std::pair<const char *, Date> good[] = {
        {"2016-05-21T04:00:00Z", utc(2016, 5, 21, 4, 0, 0)},
        {"2016-05-21T12:00:00+08:00", utc(2016, 5, 21, 4, 0, 0)},
        {"2016-05-21 12:00+0800", utc(2016, 5, 21, 4, 0, 0)},
        {"2016-05-21T00:30:00-02:30", utc(2016, 5, 21, 3, 0, 0)},
        {"2016-02-29T23:59:59Z", utc(2016, 2, 29, 23, 59, 59)},
        {"2016-05-21T04:00:00.25Z", utc(2016, 5, 21, 4, 0, 0) + std::chrono::milliseconds(250)},
    };
    for (const auto &[text, expected] : good)
        EXPECT_EQ(parseInstant(text), expected) << text;
    for (const char *text : {"2016-05-21T12:00:00", "2016-05-21", "2015-02-29T00:00:00Z", "2016-13-01T00:00:00Z",
                             "2016-05-21T24:00:00Z", "2016-05-21T12:00:00+8", "2016-05-21T12:00:00Zjunk", "",
                             "2016-05-21T12:00:00.Z"})
        EXPECT_FALSE(parseInstant(text)) << text;
}

TEST(Options, DataFolderMustHoldTheCityTable)
{
    test::TempDir empty;
    EXPECT_FALSE(findDataDir(empty.path(), ""));
    test::writeText(empty / "cities.csv", "code,name,province,prefecture,lat,lon\n");
    EXPECT_EQ(findDataDir(empty.path(), ""), empty.path());
    // Without --data: the source tree's tables.
    const auto found = findDataDir(std::nullopt, "/nonexistent/bin/velmora-service");
    ASSERT_TRUE(found);
    EXPECT_TRUE(std::filesystem::exists(*found / "conditions.csv"));
}

} // namespace
} // namespace velmora::service
