// The gateway end to end in one process: protocol requests in, Open-Meteo requests out over loopback
// to the fake upstream, answers in the protocol's shape back.
#include "ServiceTables.h"

#include "platform/fake/FakeClock.h"
#include "service/OpenMeteoSource.h"
#include "service/WeatherService.h"
#include "tests/support/FakeOpenMeteo.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace velmora::service {
namespace {

using nlohmann::json;
using test::FakeOpenMeteo;
using Answer = FakeOpenMeteo::Answer;

constexpr const char *primaryKey = "3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95";
constexpr const char *backupKey = "b6e1d4a8c2f7095e3d1a6b4c8f2e7d03";

class OpenMeteoGatewayTest : public ::testing::Test {
protected:
    // unreachable: the forecast address is one where nothing listens.
    explicit OpenMeteoGatewayTest(bool unreachable = false)
        : http_(upstreamSettings()),
          source_(settingsFor(unreachable ? FakeOpenMeteo::unreachableUrl() : upstream_.forecastUrl()), http_, clock_, [this](const std::string &line) {
              const std::lock_guard lock(logMutex_);
              log_ += line + "\n";
          }),
          state_(ServiceSettings{}, clock_), service_(test::shippedCities(), test::shippedTerms(), source_, state_)
    {
    }

    static HttplibUpstream::Settings upstreamSettings()
    {
        HttplibUpstream::Settings settings;
        settings.userAgent = "velmora-service/test";
        return settings;
    }

    OpenMeteoSettings settingsFor(const std::string &forecastUrl)
    {
        OpenMeteoSettings settings;
        settings.forecastUrl = forecastUrl;
        settings.airQualityUrl = upstream_.airQualityUrl();
        return settings;
    }

    Reply primary(const std::string &parameter, const std::string &value) const
    {
        Request request;
        request.path = "/x3/weather";
        request.params.emplace(parameter, value);
        request.params.emplace("key", primaryKey);
        return service_.handle(request);
    }

    Reply backup(const std::string &cityId) const
    {
        Request request;
        request.path = "/heweather/pro/weather";
        request.params.emplace("cityid", cityId);
        request.apikey = backupKey;
        return service_.handle(request);
    }

    static json element(const Reply &reply)
    {
        EXPECT_EQ(reply.status, 200) << reply.body;
        const json answer = json::parse(reply.body, nullptr, false);
        if (answer.is_discarded() || !answer.contains("HeWeather data service 3.0"))
            return json::object();
        return answer["HeWeather data service 3.0"][0];
    }

    // An HTTP error whose body no client takes for JSON.
    static void expectFailure(const Reply &reply, int status)
    {
        EXPECT_EQ(reply.status, status);
        EXPECT_FALSE(json::accept(reply.body)) << reply.body;
    }

    std::string log() const
    {
        const std::lock_guard lock(logMutex_);
        return log_;
    }

    FakeOpenMeteo upstream_; // first: the settings below read its address
    fake::FakeClock clock_;
    HttplibUpstream http_;
    mutable std::mutex logMutex_;
    std::string log_;
    OpenMeteoSource source_;
    ServiceState state_;
    WeatherService service_;
};

TEST_F(OpenMeteoGatewayTest, ANormalDayAnswersInTheProtocolFromTheCitysCoordinates)
{
    const json city = element(primary("cityid", "CN101010100"));
    ASSERT_EQ(city["status"], "ok");

    std::vector<std::string> wrong;
    test::nonStringLeaves(city, "", wrong);
    EXPECT_TRUE(wrong.empty()) << wrong.front();

    EXPECT_EQ(city["basic"]["city"], "北京");
    EXPECT_EQ(city["basic"]["source"], "open-meteo");
    EXPECT_EQ(city["basic"]["update"]["loc"], "2026-05-21 14:15");
    EXPECT_EQ(city["now"]["tmp"], "24");
    EXPECT_EQ(city["now"]["cond"]["code"], "101");
    EXPECT_EQ(city["now"]["cond"]["txt"], "多云");
    EXPECT_EQ(city["now"]["wind"]["dir"], "东南风");
    EXPECT_EQ(city["now"]["wind"]["sc"], "3");
    // What Open-Meteo does not give is left out, not invented.
    for (const char *invented : {"hum", "pres", "vis", "fl", "pcpn"})
        EXPECT_FALSE(city["now"].contains(invented)) << invented;
    EXPECT_FALSE(city["daily_forecast"][0].contains("astro"));

    const json &days = city["daily_forecast"];
    ASSERT_EQ(days.size(), 7u);
    EXPECT_EQ(days[0]["date"], "2026-05-21");
    EXPECT_EQ(days[6]["date"], "2026-05-27");
    EXPECT_EQ(days[0]["cond"]["txt_d"], "阴");
    EXPECT_EQ(days[0]["cond"]["txt_n"], "小雨");
    EXPECT_EQ(days[1]["cond"]["code_d"], "311");
    EXPECT_EQ(days[1]["cond"]["txt_d"], "大暴雨");
    EXPECT_EQ(days[3]["tmp"]["min"], "-3");
    EXPECT_EQ(days[3]["tmp"]["max"], "3");
    EXPECT_EQ(days[1]["pcpn"], "120.0");

    // PM2.5 70 µg/m³ over 24 hours: 110 under the 2026 table.
    EXPECT_EQ(city["aqi"]["city"]["aqi"], "110");
    EXPECT_EQ(city["aqi"]["city"]["qlty"], "轻度污染");
    EXPECT_EQ(city["aqi"]["city"]["pm25"], "70");
    EXPECT_EQ(city["aqi"]["city"]["co"], "0.6"); // 600 µg/m³

    // The requests carried the city's coordinates, zone and the fields asked for.
    const auto requests = upstream_.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto &forecast = requests[0];
    EXPECT_EQ(forecast.path, "/v1/forecast");
    const std::multimap<std::string, std::string> expected{
        {"latitude", "39.9050"},
        {"longitude", "116.4053"},
        {"current", "temperature_2m,weather_code,wind_speed_10m,wind_direction_10m,is_day"},
        {"hourly", "weather_code,is_day"},
        {"daily", "weather_code,temperature_2m_max,temperature_2m_min,precipitation_sum"},
        {"timezone", "Asia/Shanghai"},
        {"forecast_days", "7"},
        {"wind_speed_unit", "ms"},
    };
    EXPECT_EQ(forecast.params, expected);
    EXPECT_EQ(forecast.userAgent, "velmora-service/test");
    const auto &air = requests[1];
    EXPECT_EQ(air.path, "/v1/air-quality");
    EXPECT_EQ(air.params.find("hourly")->second, "pm2_5,pm10,sulphur_dioxide,nitrogen_dioxide,carbon_monoxide,ozone");
    EXPECT_EQ(air.params.find("past_hours")->second, "24");
    EXPECT_EQ(air.params.find("forecast_hours")->second, "1");
}

TEST_F(OpenMeteoGatewayTest, EveryClientSharesOneUpstreamCallPerCityForTenMinutes)
{
    // The application (primary, by id), its backup, the search (by name) and the widget (id without
    // "CN") within ten minutes: one call.
    EXPECT_EQ(element(primary("cityid", "CN101010100"))["status"], "ok");
    EXPECT_EQ(element(backup("CN101010100"))["status"], "ok");
    EXPECT_EQ(element(primary("city", "北京"))["status"], "ok");
    clock_.advance(std::chrono::seconds(599));
    EXPECT_EQ(element(primary("cityid", "101010100"))["status"], "ok");
    EXPECT_EQ(upstream_.forecastCalls(), 1u);
    EXPECT_EQ(upstream_.airQualityCalls(), 1u);

    // Another city is its own entry.
    EXPECT_EQ(element(primary("cityid", "CN101020100"))["basic"]["city"], "上海");
    EXPECT_EQ(upstream_.forecastCalls(), 2u);

    clock_.advance(std::chrono::seconds(1));
    EXPECT_EQ(element(primary("cityid", "CN101010100"))["status"], "ok");
    EXPECT_EQ(upstream_.forecastCalls(), 3u) << "ten minutes on, the city is asked again";
}

TEST_F(OpenMeteoGatewayTest, SimultaneousRequestsForACityWaitForOneCall)
{
    std::vector<std::thread> clients;
    std::vector<int> statuses(6);
    for (std::size_t i = 0; i < statuses.size(); ++i)
        clients.emplace_back([this, i, &statuses] { statuses[i] = primary("cityid", "CN101010100").status; });
    for (std::thread &client : clients)
        client.join();
    EXPECT_EQ(statuses, std::vector<int>(6, 200));
    EXPECT_EQ(upstream_.forecastCalls(), 1u);
}

TEST_F(OpenMeteoGatewayTest, NullsInTheLastDayGiveEmptyTemperaturesAndAnUnknownCondition)
{
    upstream_.setForecast(Answer::nullLastDay);
    const json days = element(primary("cityid", "CN101010100"))["daily_forecast"];
    ASSERT_EQ(days.size(), 7u);
    EXPECT_EQ(days[6]["tmp"]["max"], "");
    EXPECT_EQ(days[6]["tmp"]["min"], "");
    EXPECT_EQ(days[6]["cond"]["txt_d"], "未知");
    EXPECT_EQ(days[6]["cond"]["code_n"], "999");
    EXPECT_FALSE(days[6].contains("pcpn"));
    EXPECT_EQ(days[5]["tmp"]["max"], "21");
}

TEST_F(OpenMeteoGatewayTest, TheUpstreamLimitSendsClientsToTheBackupWhichFailsPlainly)
{
    upstream_.setForecast(Answer::rateLimited);
    EXPECT_EQ(element(primary("cityid", "CN101010100"))["status"], "no more requests");
    expectFailure(backup("CN101010100"), 503);
    EXPECT_EQ(upstream_.forecastCalls(), 1u) << "no calls while paused after a 429";
    EXPECT_NE(log().find("Daily API request limit exceeded"), std::string::npos) << log();

    // After the pause the upstream is asked again.
    upstream_.setForecast(Answer::normal);
    clock_.advance(std::chrono::minutes(4));
    EXPECT_EQ(element(primary("cityid", "CN101020100"))["status"], "no more requests");
    clock_.advance(std::chrono::minutes(1));
    EXPECT_EQ(element(primary("cityid", "CN101020100"))["status"], "ok");
    EXPECT_EQ(upstream_.forecastCalls(), 2u);
}

TEST_F(OpenMeteoGatewayTest, FailingUpstreamAnswersAreHttpErrorsWithoutWeather)
{
    for (const Answer answer : {Answer::badRequest, Answer::serverError, Answer::notJson}) {
        upstream_.setForecast(answer);
        expectFailure(primary("cityid", "CN101010100"), 502);
        expectFailure(backup("CN101010100"), 502);
    }
    EXPECT_NE(log().find("HTTP 400: Latitude must be in range"), std::string::npos) << log();
    EXPECT_NE(log().find("unusable"), std::string::npos) << log();

    // A failure is not cached: the next request asks again and succeeds.
    upstream_.setForecast(Answer::normal);
    EXPECT_EQ(element(primary("cityid", "CN101010100"))["status"], "ok");
    // An unknown city never reaches the upstream.
    const std::size_t calls = upstream_.forecastCalls();
    EXPECT_EQ(element(primary("cityid", "CN999999999"))["status"], "unknown city");
    EXPECT_EQ(upstream_.forecastCalls(), calls);
}

TEST_F(OpenMeteoGatewayTest, WithoutAirQualityTheWeatherStillComesButNoAqi)
{
    upstream_.setAirQuality(Answer::serverError);
    const json city = element(primary("cityid", "CN101010100"));
    EXPECT_EQ(city["status"], "ok");
    EXPECT_FALSE(city.contains("aqi"));
    EXPECT_NE(log().find("air quality HTTP 500"), std::string::npos) << log();
}

TEST_F(OpenMeteoGatewayTest, LiveWeatherIsNeverForced)
{
    Request request;
    request.path = "/control/weather";
    request.params.emplace("city", "北京");
    request.params.emplace("condition", "大雪");
    EXPECT_EQ(service_.handle(request).status, 400);
    EXPECT_EQ(element(primary("cityid", "CN101010100"))["now"]["cond"]["txt"], "多云");
}

class UnreachableUpstreamTest : public OpenMeteoGatewayTest {
protected:
    UnreachableUpstreamTest() : OpenMeteoGatewayTest(true) {}
};

TEST_F(UnreachableUpstreamTest, AnUnreachableUpstreamIsAnHttpError)
{
    expectFailure(primary("cityid", "CN101010100"), 502);
    expectFailure(backup("CN101010100"), 502);
    EXPECT_NE(log().find("unreachable"), std::string::npos) << log();
}

TEST(OpenMeteoQuery, TheZoneFollowsTheRegionCode)
{
    CityRecord beijing;
    beijing.code = "101010100";
    EXPECT_NE(forecastQuery(beijing).find("&timezone=Asia/Shanghai&"), std::string::npos);
    EXPECT_EQ(zoneOfRegion("DE"), "Europe/Berlin");
    EXPECT_EQ(zoneOfRegion("CN"), "Asia/Shanghai");
    EXPECT_EQ(zoneOfRegion("US"), "UTC");
}

TEST(UpstreamUrl, OnlyHttpAndHttpsAddressesWithAHost)
{
    struct Case {
        const char *url;
        const char *origin; // nullptr: refused
        const char *target;
    };
    const Case cases[] = {
        {"https://api.open-meteo.com/v1/forecast", "https://api.open-meteo.com", "/v1/forecast"},
        {"http://127.0.0.1:8080/v1/forecast?a=1", "http://127.0.0.1:8080", "/v1/forecast?a=1"},
        {"http://[::1]:80", "http://[::1]:80", "/"},
        {"http://host?x=1", "http://host", "/?x=1"},
        {"ftp://host/file", nullptr, nullptr},
        {"https:///v1/forecast", nullptr, nullptr},
        {"https://user@host/v1", nullptr, nullptr},
        {"api.open-meteo.com/v1/forecast", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        const auto parts = splitUrl(c.url);
        ASSERT_EQ(parts.has_value(), c.origin != nullptr) << c.url;
        if (parts) {
            EXPECT_EQ(parts->origin, c.origin);
            EXPECT_EQ(parts->target, c.target);
        }
    }
}

} // namespace
} // namespace velmora::service
