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
