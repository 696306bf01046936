// A city page refreshing against the real velmora-service on loopback, with the real HTTP client, run
// loop, settings files and city list file.
#include "app/DataViewController.h"
#include "app/Notifications.h"
#include "core/DataModel.h"
#include "platform/fake/FakeHost.h"
#include "tests/integration/EventLoop.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;
using namespace std::chrono_literals;
using test::application;
using test::spinUntil;

namespace {

// Each test gets a fresh temporary home, a service process that reports 大雪 for 北京, a real platform
// pointed at it, and a loaded page for the first seeded city. Members initialize in declaration
// order, so address is set before real's endpoint lookup reads it.
struct ServiceExchangeTest : ::testing::Test {
    test::TempDir home;
    test::ServiceProcess service{VELMORA_SERVICE_BINARY, {"--weather", "北京=大雪"}};
    // The comma expression creates the one QCoreApplication before the service's address is asked
    // for; SetUp treats an empty address as the service not having started.
    std::string address = (application(), service.address());

    test::RealPlatform real{home.path(),
                            NetworkManager::load(
                                [this](const char *name) -> std::optional<std::string> {
                                    // Only the two URL variables are answered, both pointing at
                                    // the local service; any other name gives nullopt, as if it
                                    // were unset in the environment.
                                    const std::map<std::string, std::string> environment{
                                        {"VELMORA_PRIMARY_URL", address + "/x3/weather"},
                                        {"VELMORA_BACKUP_URL", address + "/heweather/pro/weather"}};
                                    auto it = environment.find(name);
                                    return it == environment.end() ? std::nullopt : std::optional(it->second);
                                },
                                home.path()),
                            5s};
    // These references point into real, which is declared above them, so they bind to objects that
    // are already constructed and live as long as the fixture.
    Platform &platform = real.qt.platform;
    HttpClient &http = platform.http;
    NotificationCenter &notifications = real.qt.notifications;
    fake::FakeHost host;
    DataModel dataModel{platform};
    // Built in SetUp rather than here, so it comes after the cities are seeded and the update
    // observer is registered.
    std::unique_ptr<DataViewController> page;
    int displayUpdates = 0;

    void SetUp() override
    {
        ASSERT_FALSE(address.empty()) << "velmora-service did not start";
        dataModel.seedDefaultCities();
        // The fixture itself is the observer key, so TearDown can remove the callback before the
        // fixture it captures is destroyed.
        notifications.addObserver(this, std::string(notifications::updateEmitter), [this](const Notification &) { ++displayUpdates; });
        page = std::make_unique<DataViewController>(platform, host, dataModel.citys.front());
        page->viewDidLoad();
    }
    void TearDown() override { notifications.removeObserver(this); }

    // A control request to the service; answers its JSON.
    std::optional<JsonValue> control(const std::string &pathAndQuery)
    {
        bool done = false;
        std::optional<JsonValue> answer;
        // The callback captures locals by reference, so the function spins until the callback has
        // run. On a timeout the test fails, and answer stays nullopt.
        Token token = http.get(address + pathAndQuery, {}, [&](std::optional<JsonValue> value) {
            answer = std::move(value);
            done = true;
        });
        EXPECT_TRUE(spinUntil([&] { return done; }));
        return answer;
    }

    // (endpoint, target, apikey header, the service's verdict on the key) of every weather request the
    // service saw; the log shows keys as "REDACTED".
    std::vector<std::tuple<std::string, std::string, std::string, std::string>> serviceRequests()
    {
        std::vector<std::tuple<std::string, std::string, std::string, std::string>> seen;
        // A failed control request leaves the list empty.
        if (auto log = control("/control/requests"))
            for (const auto entry : (*(*log)["requests"]).elements())
                seen.emplace_back(*entry.string("endpoint"), *entry.string("target"), *entry.string("apikey"),
                                  *entry.string("key"));
        return seen;
    }

    // Pulls the page down and waits until the display was updated `updates` times or a dialog showed.
    void refresh(int updates = 1)
    {
        // The count starts at zero in every test, so updates is an absolute target: refresh(2)
        // waits for a second display update.
        page->header.beginRefreshing();
        EXPECT_TRUE(spinUntil([&] { return displayUpdates >= updates || !host.alerts.empty(); }));
        // A further 50 ms of events lets late work queued after the update or alert finish before
        // the checks.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    Weather &weather() { return *page->city->cityWeather; }
};

TEST_F(ServiceExchangeTest, RefreshReachesTheCityRecordAndItsFile)
{
    refresh();
    EXPECT_TRUE(host.alerts.empty());
    EXPECT_EQ(weather().weatherNow, "大雪");
    EXPECT_FALSE(weather().tempNow.empty());
    // dateArray holds two entries for each forecast day.
    EXPECT_EQ(weather().dateArray.size(), 2 * forecastLength);
    EXPECT_EQ(weather().weatherArray.size(), forecastLength);
    EXPECT_FALSE(page->aqiText.empty());
    EXPECT_EQ(page->header.state(), RefreshHeader::State::idle);

    const auto seen = serviceRequests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::get<0>(seen[0]), "primary");
    // The primary key travels in the query, shown redacted, and no apikey header is sent.
    EXPECT_EQ(std::get<1>(seen[0]), "/x3/weather?cityid=CN101010100&key=REDACTED");
    EXPECT_EQ(std::get<2>(seen[0]), "");
    EXPECT_EQ(std::get<3>(seen[0]), "right") << "the key in the query";

    // Saving, then loading a second DataModel on the same platform, shows that the weather
    // round-trips through the city list file.
    ASSERT_TRUE(dataModel.saveCitys());
    DataModel reloaded(platform);
    ASSERT_FALSE(reloaded.citys.empty());
    EXPECT_EQ(reloaded.citys.front()->cityWeather->tempNow, weather().tempNow);
    EXPECT_EQ(reloaded.citys.front()->cityWeather->dateArray, weather().dateArray);
}

TEST_F(ServiceExchangeTest, UsedUpPrimaryKeySwitchesToTheBackupWithItsHeader)
{
    // With the primary allowance at zero, the page retries on the backup, which gives two requests
    // and two display updates.
    ASSERT_TRUE(control("/control/allowance?endpoint=primary&remaining=0"));
    refresh(2);

    EXPECT_TRUE(host.alerts.empty());
    EXPECT_TRUE(page->useBackupURL);
    EXPECT_EQ(weather().weatherNow, "大雪");
    const auto seen = serviceRequests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::get<0>(seen[0]), "primary");
    EXPECT_EQ(std::get<0>(seen[1]), "backup");
    EXPECT_EQ(std::get<1>(seen[1]), "/heweather/pro/weather?cityid=CN101010100");
    EXPECT_EQ(std::get<2>(seen[1]), "REDACTED");
    EXPECT_EQ(std::get<3>(seen[1]), "right") << "the backup key in the header";
}

TEST_F(ServiceExchangeTest, AnHttpErrorStatusWithAJsonBodyIsReadLikeAnyAnswer)
{
    // A 500 status whose body is valid JSON still yields weather and no dialog.
    ASSERT_TRUE(control("/control/fault?kind=http500"));
    refresh();
    EXPECT_TRUE(host.alerts.empty());
    EXPECT_EQ(weather().weatherNow, "大雪");
}

TEST_F(ServiceExchangeTest, FailedExchangesShowTheDialogAndKeepTheWeather)
{
    // The page has no weather before the first refresh, so the empty fields below show that a
    // failed exchange wrote nothing. Alerts are cleared so that each kind counts only its own
    // dialog.
    for (const char *kind : {"drop", "nonjson", "wrongtypes"}) {
        SCOPED_TRACE(kind);
        host.alerts.clear();
        ASSERT_TRUE(control(std::string("/control/fault?kind=") + kind));
        refresh();
        ASSERT_EQ(host.alerts.size(), 1u);
        const std::string &message = host.alerts[0].message;
        // Only the message's first line is compared.
        EXPECT_EQ(message.substr(0, message.find('\n')), "无法连接服务器，请稍后再试");
        EXPECT_TRUE(weather().tempNow.empty());
        EXPECT_TRUE(weather().dateArray.empty());
        EXPECT_FALSE(page->useBackupURL);
        EXPECT_EQ(page->header.state(), RefreshHeader::State::idle);
    }
}

} // namespace
