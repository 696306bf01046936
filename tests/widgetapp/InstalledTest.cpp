// An installed Velmora with no configuration at all: `cmake --install` into a fresh prefix, no
// service.conf and no endpoint in the environment. The programs must show live weather through the
// local gateway on its fixed loopback port, whether a systemd socket starts it or the first client
// does. Open-Meteo is a loopback stand-in, named to the gateway through its environment.
//
// Each test moves into a network namespace of its own (as root), so the gateway's fixed port is free
// and no gateway of the machine's user is met; without that right the tests move the port instead.
#include "Support.h"

#include "platform/Json.h"
#include "platform/LocalGateway.h"
#include "tests/support/FakeOpenMeteo.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

constexpr int defaultGatewayPort = 27811;

// A loopback of our own: true when this process (and what it starts from now on) is in a new network
// namespace with its loopback up.
bool ownLoopback()
{
    if (::unshare(CLONE_NEWNET) != 0)
        return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0
        && (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    if (fd >= 0)
        ::close(fd);
    return up;
}

// The processes running `program` (by their executable).
std::vector<pid_t> processesOf(const std::filesystem::path &program)
{
    std::vector<pid_t> found;
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path() / "exe", error) == program)
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

struct InstalledTest : ::testing::Test {
    QGuiApplication &app = test::guiApplication();
    static inline test::TempDir *prefixFolder = nullptr;
    static inline std::filesystem::path prefix;
    test::TempDir home;
    bool isolated = ownLoopback();
    int port = isolated ? defaultGatewayPort : test::FakeOpenMeteo::refusingPort();
    test::FakeOpenMeteo upstream;

    // One installation for every test of this file: it takes seconds.
    static void SetUpTestSuite()
    {
        prefixFolder = new test::TempDir();
        prefix = prefixFolder->path() / "prefix";
        const auto run = test::runProgram(QStringLiteral("cmake"),
                                          {QStringLiteral("--install"), QStringLiteral(VELMORA_BUILD_DIR),
                                           QStringLiteral("--prefix"), QString::fromStdString(prefix.string())},
                                          QProcessEnvironment::systemEnvironment());
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    }
    static void TearDownTestSuite()
    {
        delete prefixFolder;
        prefixFolder = nullptr;
    }

    void SetUp() override
    {
        const auto now = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now() + 8h);
        upstream.setToday(std::chrono::year_month_day(now));
    }
    void TearDown() override { stopGateways(); }

    std::filesystem::path program(const std::string &name) const { return prefix / "bin" / name; }

    void stopGateways()
    {
        for (int round = 0; round < 50; ++round) {
            const auto running = processesOf(program("velmora-service"));
            if (running.empty())
                return;
            for (const pid_t pid : running)
                ::kill(pid, SIGTERM);
            std::this_thread::sleep_for(100ms);
        }
    }

    // Nothing that names an endpoint: only the home, the upstream stand-in, and the port when this
    // test could not have a loopback of its own.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"VELMORA_PRIMARY_URL", "VELMORA_BACKUP_URL", "VELMORA_PRIMARY_KEY", "VELMORA_BACKUP_KEY",
                                 "VELMORA_CA_FILE", "VELMORA_GATEWAY_PORT", "VELMORA_NOW", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("VELMORA_HOME"), QString::fromStdString(home.path().string()));
        env.insert(QStringLiteral("VELMORA_FORECAST_URL"), QString::fromStdString(upstream.forecastUrl()));
        env.insert(QStringLiteral("VELMORA_AIR_QUALITY_URL"), QString::fromStdString(upstream.airQualityUrl()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Shanghai"));
        if (!isolated)
            env.insert(QStringLiteral("VELMORA_GATEWAY_PORT"), QString::number(port));
        return env;
    }
    test::Run run(const std::string &name, const QStringList &arguments) const
    {
        return test::runProgram(QString::fromStdString(program(name).string()), arguments, environment());
    }

    // What the clients asked the gateway, by its request log.
    int gatewayRequests() const
    {
        const auto log = test::runProgram(
            QStringLiteral("curl"),
            {QStringLiteral("-s"), QStringLiteral("http://127.0.0.1:%1/control/requests").arg(port)},
            QProcessEnvironment::systemEnvironment());
        const auto json = JsonValue::parse(log.out);
        return json && (*json)["requests"] ? static_cast<int>((*json)["requests"]->size()) : -1;
    }

    // The three kinds of client show the weather the gateway read from the stand-in.
    void everyClientShowsWeather()
    {
        const QRegularExpression degrees(QStringLiteral("-?\\d+°"));
        const auto page = run("velmora-cli", {QStringLiteral("show")});
        EXPECT_EQ(page.exitCode, 0) << page.out << page.err;
        EXPECT_TRUE(degrees.match(QString::fromStdString(page.out)).hasMatch()) << page.out;
        EXPECT_GT(upstream.forecastCalls(), 0U) << "the page's weather came from elsewhere";

        test::writeWidgetCity(home.path(), "CN101020100", "上海");
        const auto line = run("velmora-widget", {QStringLiteral("--print")});
        EXPECT_EQ(line.exitCode, 0) << line.err;
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^上海 -?\\d+° -?\\d+°/-?\\d+°\\n$"))
                        .match(QString::fromStdString(line.out))
                        .hasMatch())
            << line.out << line.err;

        const int before = gatewayRequests();
        const auto shots = home.path() / "shots";
        const auto window = run("velmora", {QStringLiteral("--screenshots"), QString::fromStdString(shots.string()),
                                            QStringLiteral("--quit-after-screenshots")});
        EXPECT_EQ(window.exitCode, 0) << window.err;
        EXPECT_GT(gatewayRequests(), before) << "the window did not ask the gateway";
        EXPECT_TRUE(std::filesystem::exists(shots)) << window.err;
    }
};

TEST_F(InstalledTest, WithNothingListeningTheFirstClientStartsTheGateway)
{
    ASSERT_TRUE(processesOf(program("velmora-service")).empty());
    everyClientShowsWeather();
    const auto gateways = processesOf(program("velmora-service"));
    ASSERT_EQ(gateways.size(), 1U) << "one gateway serves every client";
    // It was started detached, as the gateway of the open-meteo kind, on the fixed port.
    std::string arguments = test::readText("/proc/" + std::to_string(gateways.front()) + "/cmdline");
    std::replace(arguments.begin(), arguments.end(), '\0', ' ');
    EXPECT_NE(arguments.find("--upstream open-meteo"), std::string::npos) << arguments;
    EXPECT_NE(arguments.find("--idle-exit"), std::string::npos) << arguments;
}

TEST_F(InstalledTest, ASocketFromTheInstalledUnitStartsTheGatewayOnDemand)
{
    // The installed units lie where a user manager looks for them, and name the installed program.
    const auto units = prefix / "share/systemd/user";
    ASSERT_TRUE(std::filesystem::exists(units / "velmora-service.socket"));
    const std::string unit = test::readText(units / "velmora-service.service");
    const auto at = unit.find("\nExecStart=");
    ASSERT_NE(at, std::string::npos) << unit;
    const std::string execStart = unit.substr(at + 11, unit.find('\n', at + 1) - at - 11);
    ASSERT_TRUE(execStart.starts_with(program("velmora-service").string() + " ")) << execStart;
    EXPECT_NE(test::readText(units / "velmora-service.socket").find("ListenStream=127.0.0.1:27811"), std::string::npos);

    // systemd-socket-activate stands in for the user manager: it listens and starts the unit's command
    // at the first connection.
    QStringList activate{QStringLiteral("-l"), QStringLiteral("127.0.0.1:%1").arg(port),
                         QStringLiteral("-E"), QStringLiteral("VELMORA_FORECAST_URL=%1").arg(QString::fromStdString(upstream.forecastUrl())),
                         QStringLiteral("-E"), QStringLiteral("VELMORA_AIR_QUALITY_URL=%1").arg(QString::fromStdString(upstream.airQualityUrl()))};
    for (const QString &word : QString::fromStdString(execStart).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        activate << word;
    QProcess socket;
    socket.start(QStringLiteral("systemd-socket-activate"), activate);
    ASSERT_TRUE(socket.waitForStarted());
    for (int wait = 0; wait < 100 && !LocalGateway::accepting(port) && socket.state() == QProcess::Running; ++wait)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(LocalGateway::accepting(port)) << socket.readAllStandardError().toStdString();
    everyClientShowsWeather();
    EXPECT_FALSE(std::filesystem::exists(home.path() / "gateway.log")) << "a client started a gateway of its own";
    socket.terminate();
    socket.waitForFinished(5000);
}

TEST_F(InstalledTest, TwoClientsStartingAtOnceEndWithOneGateway)
{
    // A lock left by an earlier start stops nobody: it is only held while a client starts the gateway.
    test::writeText(home.path() / "gateway.lock", "");
    QProcess first, second;
    for (QProcess *client : {&first, &second}) {
        client->setProcessEnvironment(environment());
        client->start(QString::fromStdString(program("velmora-cli").string()), {QStringLiteral("show")});
    }
    for (QProcess *client : {&first, &second}) {
        ASSERT_TRUE(client->waitForFinished(30'000));
        EXPECT_EQ(client->exitCode(), 0) << client->readAllStandardError().toStdString();
    }
    EXPECT_EQ(processesOf(program("velmora-service")).size(), 1U);
}

TEST_F(InstalledTest, AGatewayThatCannotStartIsNamedAndTheCachedPageStillShows)
{
    // Weather first, so a page is cached; then the gateway is gone and cannot be started again.
    ASSERT_EQ(run("velmora-cli", {QStringLiteral("show")}).exitCode, 0);
    stopGateways();
    const auto moved = prefix / "bin/velmora-service.moved";
    std::filesystem::rename(program("velmora-service"), moved);
    const auto page = run("velmora-cli", {QStringLiteral("show")});
    std::filesystem::rename(moved, program("velmora-service"));
    EXPECT_EQ(page.exitCode, 3) << page.err;
    EXPECT_NE(page.err.find("velmora-service"), std::string::npos) << page.err;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("-?\\d+°")).match(QString::fromStdString(page.out)).hasMatch()) << page.out;
    EXPECT_TRUE(processesOf(program("velmora-service")).empty());
}

} // namespace
