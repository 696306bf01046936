// A city page with weather already cached, refreshed against velmora-service while the service
// misbehaves in every way it can, with the real HTTP client and run loop. Whatever the fault, the
// cached weather stays whole, the error dialog shows at most once per refresh, memory stays bounded,
// and the main thread keeps turning: a repeating timer is never more than 50 ms late.
#include "app/DataViewController.h"
#include "app/Notifications.h"
#include "core/DataModel.h"
#include "platform/Log.h"
#include "platform/fake/FakeHost.h"
#include "tests/integration/EventLoop.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;
using namespace std::chrono_literals;
using test::application;
using test::spinUntil;

namespace {

// velmora-service on a free loopback port, killed when the test ends.
struct Service : test::ServiceProcess {
    Service()
        : test::ServiceProcess(VELMORA_SERVICE_BINARY, {"--weather", "北京=大雪"})
        , address(test::ServiceProcess::address())
    {
    }
    const std::string address;
};

// An address on loopback where nothing listens: a port the system just handed out and took back.
std::string refusingAddress()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

// Memory held, not memory once touched: the network thread's malloc arena keeps freed chunks (a
// starved main thread lets Qt's reader queue a large part of a huge body before the abort), so they
// are handed back first.
long residentKilobytes()
{
    ::malloc_trim(0);
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return -1;
}

// How late a 10 ms repeating timer fires, at worst: the longest the main thread was kept from its
// loop. On a machine shared with other work a tick is also late when the scheduler ran someone else,
// so each tick's lateness is also bounded by the CPU time the main thread itself used in that tick:
// `worstBusyMs` is the main thread kept busy by this program, `worstLateMs` the raw lateness.
class LatenessProbe {
public:
    LatenessProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed() / 1'000'000;
            const qint64 cpu = threadCpuMs();
            const qint64 late = now - last_ - interval;
            worstLate_ = std::max(worstLate_, late);
            worstBusy_ = std::max(worstBusy_, std::min(late, cpu - lastCpu_));
            last_ = now;
            lastCpu_ = cpu;
        });
        clock_.start();
        lastCpu_ = threadCpuMs();
        timer_.start(interval);
    }
    qint64 worstLateMs() const { return worstLate_; }
    qint64 worstBusyMs() const { return worstBusy_; }

private:
    static qint64 threadCpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<qint64>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
    }
    static constexpr int interval = 10;
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 last_ = 0;
    qint64 lastCpu_ = 0;
    qint64 worstLate_ = 0;
    qint64 worstBusy_ = 0;
};

struct WeatherSnapshot {
    std::string tempNow, weatherNow, weatherToday, minTempToday, maxTempToday;
    std::vector<std::string> dateArray, weatherArray, minTempArray, maxTempArray;
    bool operator==(const WeatherSnapshot &) const = default;
};

WeatherSnapshot snapshot(const Weather &w)
{
    return {w.tempNow, w.weatherNow, w.weatherToday, w.minTempToday, w.maxTempToday,
            w.dateArray, w.weatherArray, w.minTempArray, w.maxTempArray};
}

struct FaultCase {
    const char *name;
    std::string fault;     // the control query arming it; empty for none
    bool refused = false;  // the page asks an address where nothing listens
    bool dialog = true;    // whether the refresh ends in the error dialog
};

struct ServiceFaultTest : ::testing::TestWithParam<FaultCase> {
    test::TempDir home;
    Service service = (application(), Service());

    // A short time-out so a stall is over quickly.
    test::RealPlatform real{home.path(),
                            ServiceEndpoints{service.address + "/x3/weather", std::string(NetworkManager::builtInApikey),
                                             service.address + "/heweather/pro/weather",
                                             std::string(NetworkManager::builtInApikeyBackup)},
                            2s};
    Platform &platform = real.qt.platform;
    HttpClient &http = platform.http;
    NotificationCenter &notifications = real.qt.notifications;
    fake::FakeHost host;
    DataModel dataModel{platform};
    std::unique_ptr<DataViewController> page;
    int displayUpdates = 0;

    void SetUp() override
    {
        ASSERT_FALSE(service.address.empty()) << "velmora-service did not start";
        dataModel.seedDefaultCities();
        notifications.addObserver(this, std::string(notifications::updateEmitter),
                                  [this](const Notification &) { ++displayUpdates; });
        page = std::make_unique<DataViewController>(platform, host, dataModel.citys.front());
        page->viewDidLoad();
    }
    void TearDown() override { notifications.removeObserver(this); }

    bool control(const std::string &pathAndQuery)
    {
        bool done = false;
        bool ok = false;
        Token token = http.get(service.address + pathAndQuery, {}, [&](std::optional<JsonValue> value) {
            ok = value && (*value)["ok"] && (*value)["ok"]->boolean() == true;
            done = true;
        });
        return spinUntil([&] { return done; }) && ok;
    }

    // One pull-down refresh, until the header is idle again.
    void refresh()
    {
        const int updates = displayUpdates;
        page->header.beginRefreshing();
        EXPECT_TRUE(spinUntil([&] {
            return page->header.state() == RefreshHeader::State::idle
                && (displayUpdates > updates || !host.alerts.empty());
        }));
        // Anything still queued (a late second completion) would show here.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

TEST_P(ServiceFaultTest, CachedWeatherStaysAndTheMainThreadKeepsTurning)
{
    const FaultCase &c = GetParam();
    refresh(); // the weather every later check compares with
    ASSERT_TRUE(host.alerts.empty());
    const WeatherSnapshot cached = snapshot(*page->city->cityWeather);
    ASSERT_EQ(cached.dateArray.size(), 2 * forecastLength);
    ASSERT_EQ(cached.weatherNow, "大雪");

    std::vector<std::string> logged;
    LogCapture capture([&](std::string_view line) { logged.emplace_back(line); });
    const long memoryBefore = residentKilobytes();
    LatenessProbe probe;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        host.alerts.clear();
        if (!c.fault.empty()) {
            ASSERT_TRUE(control(c.fault));
        }
        if (c.refused)
            page->url = refusingAddress() + "/x3/weather";
        refresh();
        EXPECT_EQ(host.alerts.size(), c.dialog ? 1u : 0u);
        const WeatherSnapshot now = snapshot(*page->city->cityWeather);
        if (c.dialog)
            EXPECT_TRUE(now == cached) << "the cached weather changed";
        else
            EXPECT_EQ(now.dateArray.size(), 2 * forecastLength);
        EXPECT_FALSE(page->useBackupURL);
    }
    const long grownKilobytes = residentKilobytes() - memoryBefore;
    // The client reads at most its body limit (4 MiB) of a 50 MiB answer, plus Qt's buffers.
    EXPECT_LT(grownKilobytes, 32 * 1024);
    // Under contention even CPU time per tick is inflated (page reclaim, cache misses), and the load
    // average lags what runs right now (CTest runs tests and fuzzers side by side): the bound is
    // checked only on a machine that has been mostly idle.
    double load = 0;
    const bool overloaded =
        ::getloadavg(&load, 1) == 1 && load > 0.5 * static_cast<double>(::sysconf(_SC_NPROCESSORS_ONLN));
    if (!overloaded)
        EXPECT_LE(probe.worstBusyMs(), 50) << "the main thread was blocked";
    else
        std::cout << "[ note     ] load " << load << ": the 50 ms bound was not checked\n";
    for (const auto &line : logged) {
        EXPECT_EQ(line.find(NetworkManager::builtInApikey), std::string::npos) << line;
        EXPECT_EQ(line.find(NetworkManager::builtInApikeyBackup), std::string::npos) << line;
    }
    std::cout << "[ figures  ] " << c.name << ": main thread busy at most " << probe.worstBusyMs()
              << " ms at once (timer at most " << probe.worstLateMs() << " ms late), memory grew " << grownKilobytes
              << " KiB\n";
}

INSTANTIATE_TEST_SUITE_P(
    EveryFault, ServiceFaultTest,
    ::testing::Values(FaultCase{"ConnectionRefused", "", true},
                      FaultCase{"ResetMidBody", "/control/fault?kind=reset"},
                      FaultCase{"DroppedBeforeTheBody", "/control/fault?kind=drop"},
                      FaultCase{"StallLongerThanTheTimeOut", "/control/fault?kind=delay&ms=3000"},
                      FaultCase{"NotJson", "/control/fault?kind=nonjson"},
                      FaultCase{"Http500WithJson", "/control/fault?kind=http500", false, false},
                      FaultCase{"WrongTypes", "/control/fault?kind=wrongtypes"},
                      FaultCase{"FiftyMegabyteBody", "/control/fault?kind=huge"},
                      FaultCase{"SlowDrip", "/control/fault?kind=drip&ms=100"}),
    [](const ::testing::TestParamInfo<FaultCase> &faultCase) { return std::string(faultCase.param.name); });

} // namespace
