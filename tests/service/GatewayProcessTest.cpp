// The real program as a gateway: live mode against the fake Open-Meteo, and socket activation the
// way systemd hands a socket over.
#include "ServiceProcess.h"
#include "tests/support/FakeOpenMeteo.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace velmora::service {
namespace {

using nlohmann::json;
using test::FakeOpenMeteo;

const std::string primaryTarget = "/x3/weather?cityid=CN101010100&key=3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95";

// A loopback socket listening on a free port, as a systemd .socket unit would hold it.
struct ListeningSocket {
    ListeningSocket()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, 16) != 0
            || getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port = ntohs(address.sin_port);
    }
    ~ListeningSocket() { close(fd); }
    bool stillListening() const
    {
        int listening = 0;
        socklen_t size = sizeof listening;
        return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening;
    }
    int fd = -1;
    int port = 0;
};

TEST(GatewayProcess, LiveModeAnswersFromTheUpstreamAndSaysSo)
{
    FakeOpenMeteo upstream;
    ServiceProcess service({"--upstream", "open-meteo", "--forecast-url", upstream.forecastUrl(), "--air-quality-url",
                            upstream.airQualityUrl()});
    const int port = service.port();
    ASSERT_GT(port, 0) << service.errors();

    httplib::Client client("127.0.0.1", port);
    const auto result = client.Get(primaryTarget.c_str());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    const json city = json::parse(result->body)["HeWeather data service 3.0"][0];
    EXPECT_EQ(city["basic"]["source"], "open-meteo");
    EXPECT_EQ(city["now"]["tmp"], "24");
    EXPECT_EQ(city["aqi"]["city"]["aqi"], "110");

    const auto requests = upstream.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].userAgent.rfind("velmora-service/", 0), 0u) << requests[0].userAgent;

    upstream.setForecast(FakeOpenMeteo::Answer::rateLimited);
    const auto shanghai = client.Get("/x3/weather?cityid=CN101020100&key=3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95");
    ASSERT_TRUE(shanghai);
    EXPECT_EQ(json::parse(shanghai->body)["HeWeather data service 3.0"][0]["status"], "no more requests");

    service.signal(SIGTERM);
    EXPECT_EQ(service.exitCode(), 0);
    const std::string log = service.errors();
    EXPECT_NE(log.find("Open-Meteo"), std::string::npos) << log;
    EXPECT_NE(log.find("HTTP 429"), std::string::npos) << log;
}

TEST(GatewayProcess, TheEnvironmentNamesTheUpstreamUnlessTheOptionsDo)
{
    // How a gateway a client spawns, or systemd-socket-activate -E starts, is pointed at the fake.
    FakeOpenMeteo upstream;
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, std::string>> environment;
    };
    const Case cases[] = {
        {"environment only", {}, {{"VELMORA_FORECAST_URL", upstream.forecastUrl()},
                                  {"VELMORA_AIR_QUALITY_URL", upstream.airQualityUrl()}}},
        {"options win", {"--forecast-url", upstream.forecastUrl(), "--air-quality-url", upstream.airQualityUrl()},
         {{"VELMORA_FORECAST_URL", FakeOpenMeteo::unreachableUrl()},
          {"VELMORA_AIR_QUALITY_URL", FakeOpenMeteo::unreachableUrl()}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"--upstream", "open-meteo"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ServiceProcess service(arguments, -1, c.environment);
        const int port = service.port();
        ASSERT_GT(port, 0) << service.errors();
        const std::size_t before = upstream.requests().size();
        // A city of its own per case, so the first case's cached answer does not serve the second.
        const auto result = httplib::Client("127.0.0.1", port)
                                .Get(c.arguments.empty() ? primaryTarget.c_str()
                                                         : "/x3/weather?cityid=CN101020100&key=3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200) << result->body;
        const json city = json::parse(result->body)["HeWeather data service 3.0"][0];
        EXPECT_EQ(city["basic"]["source"], "open-meteo");
        EXPECT_TRUE(city.contains("aqi")) << "air quality asked of the fake too";
        EXPECT_EQ(upstream.requests().size(), before + 2);
        service.signal(SIGTERM);
        EXPECT_EQ(service.exitCode(), 0);
    }
}

TEST(GatewayProcess, IdleExitStopsAfterQuietTimeButNotDuringARequest)
{
    for (const bool activated : {false, true}) {
        SCOPED_TRACE(activated ? "socket-activated" : "bound");
        ListeningSocket socket;
        // 1.8 s without requests; the delayed answer below takes 4 s.
        ServiceProcess service({"--idle-exit", "0.03", "--now", "2016-05-21T12:00:00+08:00"}, activated ? socket.fd : -1);
        const int port = service.port();
        ASSERT_GT(port, 0) << service.errors();
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        ASSERT_EQ(client.Get("/control/fault?kind=delay&ms=4000")->status, 200);
        const auto delayed = client.Get(primaryTarget.c_str());
        ASSERT_TRUE(delayed) << "the service stopped while a request was in progress";
        EXPECT_EQ(json::parse(delayed->body)["HeWeather data service 3.0"][0]["status"], "ok");

        EXPECT_EQ(service.exitCode(), 0) << "quiet for longer than --idle-exit";
        EXPECT_NE(service.errors().find("no request for"), std::string::npos);
        if (activated) {
            EXPECT_TRUE(socket.stillListening()) << "systemd's socket is left to systemd";
        }
    }
}

TEST(GatewayProcess, SyntheticModeIsMarkedInItsLogAndAnswers)
{
    ServiceProcess service({"--upstream", "synthetic", "--now", "2016-05-21T12:00:00+08:00"});
    const int port = service.port();
    ASSERT_GT(port, 0) << service.errors();
    const auto result = httplib::Client("127.0.0.1", port).Get(primaryTarget.c_str());
    ASSERT_TRUE(result);
    EXPECT_EQ(json::parse(result->body)["HeWeather data service 3.0"][0]["basic"]["source"], "synthetic");
    service.signal(SIGTERM);
    EXPECT_EQ(service.exitCode(), 0);
    EXPECT_NE(service.errors().find("SYNTHETIC"), std::string::npos);
}

TEST(GatewayProcess, SocketActivationServesTheHandedSocketAndLeavesItListening)
{
    ListeningSocket socket;
    ServiceProcess service({"--port", "1", "--now", "2016-05-21T12:00:00+08:00"}, socket.fd);
    const int port = service.port();
    ASSERT_EQ(port, socket.port) << service.listeningLine() << service.errors();

    const auto result = httplib::Client("127.0.0.1", port).Get(primaryTarget.c_str());
    ASSERT_TRUE(result);
    EXPECT_EQ(json::parse(result->body)["HeWeather data service 3.0"][0]["status"], "ok");

    service.signal(SIGTERM);
    EXPECT_EQ(service.exitCode(), 0);
    // The socket belongs to systemd: still listening, so the next client starts the service again.
    EXPECT_TRUE(socket.stillListening());
    httplib::Client later("127.0.0.1", socket.port);
    later.set_read_timeout(0, 200'000);
    later.Get("/"); // accepted into the backlog; nobody answers, which is fine
    EXPECT_TRUE(socket.stillListening());
}

TEST(GatewayProcess, AStopRightAfterStartingIsNotLost)
{
    // systemd may stop a freshly activated service at once; the stop must not wait for a request.
    for (const bool activated : {false, true}) {
        for (int round = 0; round < 3; ++round) {
            ListeningSocket socket;
            ServiceProcess service({"--now", "2016-05-21T12:00:00+08:00"}, activated ? socket.fd : -1);
            ASSERT_GT(service.port(), 0) << service.errors();
            service.signal(SIGTERM);
            EXPECT_EQ(service.exitCode(), 0) << (activated ? "socket-activated" : "bound");
        }
    }
}

TEST(GatewayProcess, ASocketForAnotherProcessIsIgnored)
{
    // LISTEN_PID naming another process: the variables are not ours, so --port is used.
    ListeningSocket socket;
    setenv("LISTEN_PID", "1", 1);
    setenv("LISTEN_FDS", "1", 1);
    ServiceProcess service({"--now", "2016-05-21T12:00:00+08:00"});
    unsetenv("LISTEN_PID");
    unsetenv("LISTEN_FDS");
    const int port = service.port();
    EXPECT_GT(port, 0);
    EXPECT_NE(port, socket.port);
    service.signal(SIGTERM);
    EXPECT_EQ(service.exitCode(), 0) << service.listeningLine() << service.errors();
}

} // namespace
} // namespace velmora::service
