// The real program on a free loopback port, spoken to over HTTP.
#include "ServiceProcess.h"
#include "tests/support/TempDir.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora::service {
namespace {

using nlohmann::json;

constexpr const char *primaryKey = "3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95";

std::string primaryTarget(const std::string &query) { return "/x3/weather?" + query + "&key=" + primaryKey; }

TEST(ServiceProcess, AnswersOverHttpAndStopsCleanlyOnSigterm)
{
    ServiceProcess service({"--now", "2016-05-21T12:00:00+08:00"});
    const int port = service.port();
    ASSERT_GT(port, 0) << service.errors();

    httplib::Client client("127.0.0.1", port);
    const auto result = client.Get(primaryTarget("city=%E9%80%9A%E5%B7%9E").c_str()); // 通州, percent-encoded
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    const json answer = json::parse(result->body);
    ASSERT_EQ(answer["HeWeather data service 3.0"].size(), 2u);
    EXPECT_EQ(answer["HeWeather data service 3.0"][1]["basic"]["city"], "通州");
    EXPECT_EQ(answer["HeWeather data service 3.0"][0]["daily_forecast"][0]["date"], "2016-05-21");

    const auto backup = client.Get("/heweather/pro/weather?cityid=CN101010100",
                                   {{"apikey", "b6e1d4a8c2f7095e3d1a6b4c8f2e7d03"}});
    ASSERT_TRUE(backup);
    EXPECT_EQ(json::parse(backup->body)["HeWeather data service 3.0"][0]["status"], "ok");

    service.signal(SIGTERM);
    EXPECT_EQ(service.exitCode(), 0);
}

TEST(ServiceProcess, TwoProcessesGiveTheSameAnswer)
{
    std::string bodies[2];
    for (std::string &body : bodies) {
        ServiceProcess service({"--now", "2016-11-02T21:17:00+08:00", "--weather", "上海=雷阵雨"});
        const int port = service.port();
        ASSERT_GT(port, 0) << service.errors();
        const auto result = httplib::Client("127.0.0.1", port).Get(primaryTarget("city=上海").c_str());
        ASSERT_TRUE(result);
        body = result->body;
        service.signal(SIGINT);
        EXPECT_EQ(service.exitCode(), 0);
    }
    EXPECT_EQ(bodies[0], bodies[1]);
    EXPECT_EQ(json::parse(bodies[0])["HeWeather data service 3.0"][0]["now"]["cond"]["txt"], "雷阵雨");
}

TEST(ServiceProcess, ScriptedFaultsReachTheClient)
{
    ServiceProcess service({"--allowance", "1"});
    const int port = service.port();
    ASSERT_GT(port, 0) << service.errors();
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10, 0);

    ASSERT_EQ(client.Get("/control/fault?kind=drop")->status, 200);
    const auto dropped = client.Get(primaryTarget("cityid=CN101010100").c_str());
    EXPECT_FALSE(dropped && dropped->status == 200 && json::accept(dropped->body)) << "the transfer should break off";

    ASSERT_EQ(client.Get("/control/fault?kind=http500")->status, 200);
    const auto failed = client.Get(primaryTarget("cityid=CN101010100").c_str());
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    EXPECT_EQ(json::parse(failed->body)["HeWeather data service 3.0"][0]["status"], "ok");

    const auto spent = client.Get(primaryTarget("cityid=CN101010100").c_str());
    ASSERT_TRUE(spent);
    EXPECT_EQ(json::parse(spent->body)["HeWeather data service 3.0"][0]["status"], "no more requests");

    // A delayed answer in flight does not hold up the stop.
    ASSERT_EQ(client.Get("/control/fault?kind=delay&ms=600000&endpoint=backup")->status, 200);
    std::thread waiting([port] {
        httplib::Client slow("127.0.0.1", port);
        slow.set_read_timeout(30, 0);
        slow.Get("/heweather/pro/weather?cityid=CN101010100", {{"apikey", "b6e1d4a8c2f7095e3d1a6b4c8f2e7d03"}});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    service.signal(SIGTERM);
    EXPECT_EQ(service.exitCode(), 0);
    waiting.join();
}

TEST(ServiceProcess, RefusesToStartWithoutWhatItNeeds)
{
    test::TempDir empty;
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char *message;
    };
    const Case cases[] = {
        {{"--host", "0.0.0.0"}, 2, "--public"},
        {{"--data", empty.path().string()}, 1, "no city table"},
        {{"--weather", "Atlantis=大雪"}, 2, "Atlantis"},
        {{"--weather", "北京=Meteors"}, 2, "Meteors"},
    };
    for (const Case &c : cases) {
        ServiceProcess service(c.arguments);
        EXPECT_EQ(service.exitCode(), c.exitCode) << c.arguments.front();
        EXPECT_NE(service.errors().find(c.message), std::string::npos) << c.arguments.front();
    }
}

TEST(ServiceProcess, HelpDescribesTheOptions)
{
    ServiceProcess service({"--help"});
    std::string text;
    for (std::string line = service.nextLine(); !line.empty(); line = service.nextLine())
        text += line;
    EXPECT_EQ(service.exitCode(), 0);
    for (const char *option : {"--port", "--allowance", "--weather", "--now", "--english", "--keys-file",
                               "VELMORA_SERVICE_PRIMARY_KEY", "--tls-cert", "--tls-key", "/control/fault", "--idle-exit",
                               "VELMORA_FORECAST_URL", "VELMORA_AIR_QUALITY_URL"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
}

} // namespace
} // namespace velmora::service
