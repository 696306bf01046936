#include "widget/TodayViewController.h"

#include "core/SettingsKeys.h"
#include "platform/fake/FakePlatform.h"
#include "platform/fake/FakeWidgetHost.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

const std::string shanghaiURL = "https://primary.test/x3/weather?cityid=CN101020100&key=3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95";
const std::string beijingURL = "https://primary.test/x3/weather?cityid=CN101010100&key=3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95";
const std::string shanghaiBackupURL = "http://backup.test/heweather/pro/weather?cityid=CN101020100";

std::string shanghaiAnswer()
{
    return test::readText(std::filesystem::path(VELMORA_TEST_DIR) / "data" / "shanghai-answer.json");
}

std::string answerWithStatus(const std::string &status)
{
    return R"({"HeWeather data service 3.0":[{"status":")" + status + R"("}]})";
}

// A complete answer for a city: current temperature and code, today's range.
std::string okAnswer(const std::string &tmp, const std::string &code, const std::string &min, const std::string &max)
{
    return R"({"HeWeather data service 3.0":[{"status":"ok","now":{"tmp":")" + tmp + R"(","cond":{"code":")" + code
        + R"("}},"daily_forecast":[{"tmp":{"min":")" + min + R"(","max":")" + max + R"("}}]}]})";
}

struct TodayViewControllerTest : ::testing::Test {
    test::TempDir home;
    fake::FakePlatform fakes{home.path()};
    fake::FakeWidgetHost host;
    std::unique_ptr<TodayViewController> widget;

    fake::MemorySettingsStore &suite()
    {
        return static_cast<fake::MemorySettingsStore &>(*fakes.settings.suite(keys::suiteName));
    }
    std::optional<std::string> stored(std::string_view key) { return suite().stringForKey(key); }

    void chooseCity(const std::string &id, const std::string &name)
    {
        suite().setString(keys::displayCityID, id);
        suite().setString(keys::displayCityName, name);
    }
    // A complete cache for a city, refreshed `age` ago.
    void cache(const std::string &id, std::chrono::seconds age, const std::string &tmp = "5", const std::string &code = "104",
               const std::string &range = "1/7")
    {
        suite().setString(keys::lastCityID, id);
        suite().setString(keys::lastTempNow, tmp);
        suite().setString(keys::lastWeatherCode, code);
        suite().setString(keys::lastTempTodayString, range);
        suite().setDate(keys::refreshTime, fakes.clock.now() - age);
    }

    TodayViewController &load()
    {
        widget = std::make_unique<TodayViewController>(fakes.platform, host);
        widget->viewDidLoad();
        return *widget;
    }
    // The widget comes into view and every answer already queued arrives.
    void appear()
    {
        widget->viewWillAppear();
        fakes.runLoop.runPending();
    }
    std::vector<std::string> requestedURLs() const
    {
        std::vector<std::string> urls;
        for (const auto &request : fakes.http.requests)
            urls.push_back(request.url);
        return urls;
    }
};

TEST_F(TodayViewControllerTest, SetUpShowsPlaceholdersAsksForItsHeightAndListsItsElements)
{
    auto &w = load();
    ASSERT_TRUE(host.preferredContentSize);
    EXPECT_EQ(*host.preferredContentSize, (Size{0, 120}));
    EXPECT_EQ(w.tempNowLabel.text(), "--");
    EXPECT_EQ(w.tempTodayLabel.text(), "-/-");
    EXPECT_EQ(w.weatherImageView.imageName(), "");
    EXPECT_EQ(w.poemImageView.imageName(), "");
    EXPECT_EQ(w.month, "02");
    EXPECT_FALSE(w.useBackupURL);

    std::vector<std::string> names;
    for (const auto &[name, view] : w.elements()) {
        names.push_back(name);
        EXPECT_NE(view, nullptr);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"nameLabel", "tempNowLabel", "tempTodayLabel", "weatherImageView",
                                               "poemImageView", "button"}));
}

TEST_F(TodayViewControllerTest, MarginsAreZeroAndThePeriodicUpdateAnswersNewDataWithoutFetching)
{
    auto &w = load();
    chooseCity("CN101020100", "上海");
    EXPECT_EQ(w.widgetMarginInsetsForProposedMarginInsets({10, 44, 12, 8}), (EdgeInsets{0, 0, 0, 0}));

    std::vector<WidgetUpdateResult> results;
    w.widgetPerformUpdateWithCompletionHandler([&](WidgetUpdateResult r) { results.push_back(r); });
    fakes.runLoop.runPending();
    ASSERT_EQ(results.size(), 1u); // at once, not later on the run loop
    EXPECT_EQ(static_cast<int>(results[0]), 0);
    EXPECT_TRUE(fakes.http.requests.empty());
    EXPECT_FALSE(suite().stringForKey(keys::lastCityID));
}

TEST_F(TodayViewControllerTest, WithoutAWidgetCityItAsksForOneAndFetchesNothing)
{
    struct Case {
        const char *what;
        bool suiteAvailable;
        std::optional<std::string> id;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"nothing chosen", true, std::nullopt, std::nullopt},
        {"an identifier but no name", true, "CN101020100", std::nullopt},
        {"a name but no identifier", true, std::nullopt, "上海"},
        {"the suite cannot be opened", false, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fakes.settings.suites.clear();
        fakes.settings.suitesAvailable = true;
        if (c.id)
            suite().setString(keys::displayCityID, *c.id);
        if (c.name)
            suite().setString(keys::displayCityName, *c.name);
        fakes.settings.suitesAvailable = c.suiteAvailable;

        auto &w = load();
        appear();
        EXPECT_EQ(w.nameLabel.text(), "请在主程序设置中添加挂件显示城市");
        EXPECT_EQ(w.tempNowLabel.text(), "--");
        EXPECT_EQ(w.tempTodayLabel.text(), "-/-");
        EXPECT_TRUE(fakes.http.requests.empty());
    }
}

TEST_F(TodayViewControllerTest, FirstRunStartsTheCacheFetchesAndShowsTheAnswer)
{
    chooseCity("CN101020100", "上海");
    fakes.http.deliver(shanghaiAnswer());
    auto &w = load();
    w.viewWillAppear();

    // "LastCityID" is set before the answer arrives.
    EXPECT_EQ(stored(keys::lastCityID), "CN101020100");
    EXPECT_EQ(w.nameLabel.text(), "上海");
    EXPECT_EQ(w.tempNowLabel.text(), "--"); // nothing in memory yet: placeholders stay
    ASSERT_EQ(requestedURLs(), std::vector<std::string>{shanghaiURL});
    EXPECT_TRUE(fakes.http.requests[0].headers.empty());

    fakes.random.queue(6);
    fakes.runLoop.runPending();
    EXPECT_EQ(w.tempNowLabel.text(), "18");
    EXPECT_EQ(w.tempTodayLabel.text(), "12/25");
    EXPECT_EQ(w.weatherImageView.imageName(), "DuoYunLabel");
    EXPECT_EQ(w.poemImageView.imageName(), "SunnySpringPoem7"); // 18 degrees in February
    EXPECT_EQ(stored(keys::lastTempNow), "18");
    EXPECT_EQ(stored(keys::lastWeatherCode), "101");
    EXPECT_EQ(stored(keys::lastTempTodayString), "12/25");
    EXPECT_EQ(suite().dateForKey(keys::refreshTime), fakes.clock.now());
    EXPECT_EQ(suite().synchronizations, 0); // the cache is written without a synchronise
    EXPECT_EQ(fakes.http.requests.size(), 1u);
}

TEST_F(TodayViewControllerTest, TheCacheIsUsedForUpTo1200Seconds)
{
    struct Case {
        std::chrono::seconds age;
        bool fetches;
    };
    for (const auto &c : {Case{1199s, false}, Case{1200s, false}, Case{1201s, true}, Case{-60s, true}}) {
        SCOPED_TRACE(c.age.count());
        fakes.http.requests.clear();
        fakes.settings.suites.clear();
        chooseCity("CN101020100", "上海");
        cache("CN101020100", c.age, "-3", "400", "-8/-1");
        if (c.fetches)
            fakes.http.deliver(okAnswer("21", "305", "16", "24"));
        fakes.random.queue(12);
        auto &w = load();
        appear();

        if (!c.fetches) {
            EXPECT_TRUE(fakes.http.requests.empty());
            EXPECT_EQ(w.tempNowLabel.text(), "-3");
            EXPECT_EQ(w.tempTodayLabel.text(), "-8/-1");
            EXPECT_EQ(w.weatherImageView.imageName(), "XiaoXueLabel");
            EXPECT_EQ(w.poemImageView.imageName(), "SnowWinterPoem13");
        } else {
            EXPECT_EQ(requestedURLs(), std::vector<std::string>{shanghaiURL});
            EXPECT_EQ(w.tempNowLabel.text(), "21");
            EXPECT_EQ(w.poemImageView.imageName(), "RainySummerPoem13");
            EXPECT_EQ(suite().dateForKey(keys::refreshTime), fakes.clock.now());
        }
        // No fresh decision ever drops the city the cache belongs to.
        EXPECT_EQ(stored(keys::lastCityID), "CN101020100");
    }
}

TEST_F(TodayViewControllerTest, AnIncompleteCacheIsFetchedAgainEvenWhenFresh)
{
    for (const auto missing : {keys::lastTempNow, keys::lastWeatherCode, keys::lastTempTodayString}) {
        SCOPED_TRACE(missing);
        fakes.http.requests.clear();
        fakes.settings.suites.clear();
        chooseCity("CN101020100", "上海");
        cache("CN101020100", 10s);
        suite().removeValue(missing);
        fakes.http.fail();
        load();
        appear();
        EXPECT_EQ(requestedURLs(), std::vector<std::string>{shanghaiURL});
    }
}

TEST_F(TodayViewControllerTest, AnotherWidgetCityIsFetchedAtOnceAndNeverShownWithTheOldCitysWeather)
{
    chooseCity("CN101020100", "上海");
    cache("CN101020100", 0s, "18", "101", "12/25");
    auto &w = load();
    appear();
    EXPECT_EQ(w.tempNowLabel.text(), "18");
    EXPECT_TRUE(fakes.http.requests.empty());

    // Five minutes later the application makes 北京 the widget city; the network is down.
    fakes.clock.advance(300s);
    chooseCity("CN101010100", "北京");
    fakes.http.fail();
    appear();
    EXPECT_EQ(requestedURLs(), std::vector<std::string>{beijingURL});
    EXPECT_EQ(stored(keys::lastCityID), "CN101010100");
    EXPECT_EQ(w.nameLabel.text(), "北京");
    EXPECT_EQ(w.tempNowLabel.text(), "--");
    EXPECT_EQ(w.tempTodayLabel.text(), "-/-");
    EXPECT_EQ(w.weatherImageView.imageName(), "");

    // Still within 1200 s of 上海's refresh: the next appearance tries again rather than showing
    // 上海's values under 北京's name.
    fakes.http.deliver(okAnswer("3", "100", "-4", "6"));
    appear();
    EXPECT_EQ(requestedURLs(), (std::vector<std::string>{beijingURL, beijingURL}));
    EXPECT_EQ(w.tempNowLabel.text(), "3");
    EXPECT_EQ(stored(keys::lastTempNow), "3");
}

// The application changes the widget city (one locked write of id and name) while the card reads
// it: whatever the card shows, the name and the city it fetches belong together.
TEST_F(TodayViewControllerTest, TheWidgetCitysIdAndNameAreReadTogether)
{
    chooseCity("CN101020100", "上海");
    auto &w = load();
    bool written = false;
    suite().afterRead = [&] {
        if (std::exchange(written, true))
            return;
        suite().values.insert_or_assign(std::string(keys::displayCityID), std::string("CN101010100"));
        suite().values.insert_or_assign(std::string(keys::displayCityName), std::string("北京"));
    };
    fakes.http.fail();
    appear();
    suite().afterRead = nullptr;
    ASSERT_TRUE(written);
    ASSERT_EQ(fakes.http.requests.size(), 1u);
    const bool shanghai = w.nameLabel.text() == "上海";
    EXPECT_TRUE(shanghai || w.nameLabel.text() == "北京") << w.nameLabel.text();
    EXPECT_EQ(w.cityID, shanghai ? "CN101020100" : "CN101010100");
    EXPECT_NE(fakes.http.requests[0].url.find(w.cityID), std::string::npos) << fakes.http.requests[0].url;
}

TEST_F(TodayViewControllerTest, AWidgetThatStaysInViewRefreshesOnlyWhenAnAppearanceWould)
{
    chooseCity("CN101020100", "上海");
    fakes.http.deliver(okAnswer("18", "101", "12", "25"));
    auto &w = load();
    appear();
    ASSERT_EQ(requestedURLs(), std::vector<std::string>{shanghaiURL});

    struct Step {
        const char *what;
        std::chrono::seconds later;
        std::function<void()> change; // what the application did meanwhile, if anything
        bool newCity; // what the suite says differs from what is shown
        std::optional<std::string> url; // the one request expected, if any
        std::optional<std::string> answer; // its answer; nothing: a transport failure
        const char *name;
        const char *tempNow;
    };
    const Step steps[] = {
        {"ten minutes on", 600s, {}, false, std::nullopt, std::nullopt, "上海", "18"},
        {"the cache passes 1200 seconds", 601s, {}, false, shanghaiURL, okAnswer("20", "100", "13", "26"), "上海", "20"},
        {"another widget city well within 1200 seconds", 10s, [&] { chooseCity("CN101010100", "北京"); }, true, beijingURL,
         std::nullopt, "北京", "--"},
        {"the failed refresh is tried again", 60s, {}, false, beijingURL, okAnswer("3", "104", "-4", "6"), "北京", "3"},
        {"nothing changed since", 60s, {}, false, std::nullopt, std::nullopt, "北京", "3"},
        {"the same city under a new name", 60s, [&] { chooseCity("CN101010100", "北京市"); }, true, std::nullopt,
         std::nullopt, "北京市", "3"},
        {"no widget city any more", 60s,
         [&] {
             suite().removeValue(keys::displayCityID);
             suite().removeValue(keys::displayCityName);
         },
         true, std::nullopt, std::nullopt, "请在主程序设置中添加挂件显示城市", "3"},
        {"and still none", 60s, {}, false, std::nullopt, std::nullopt, "请在主程序设置中添加挂件显示城市", "3"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        fakes.http.requests.clear();
        fakes.clock.advance(step.later);
        if (step.change)
            step.change();
        if (step.url) {
            if (step.answer)
                fakes.http.deliver(*step.answer);
            else
                fakes.http.fail();
        }
        const std::string poem = w.poemImageView.imageName();
        const auto draws = fakes.random.draws();
        EXPECT_EQ(w.widgetCityChanged(), step.newCity);
        // Two checks before the answer arrives: the second must not send the request again.
        w.stillInView();
        w.stillInView();
        fakes.runLoop.runPending();

        EXPECT_EQ(requestedURLs(), step.url ? std::vector<std::string>{*step.url} : std::vector<std::string>{});
        EXPECT_EQ(w.nameLabel.text(), step.name);
        EXPECT_EQ(w.tempNowLabel.text(), step.tempNow);
        EXPECT_FALSE(w.widgetCityChanged());
        if (!step.url && !step.change) {
            // Nothing new to show: the same poem picture stays.
            EXPECT_EQ(w.poemImageView.imageName(), poem);
            EXPECT_EQ(fakes.random.draws(), draws);
        }
    }
}

TEST_F(TodayViewControllerTest, ABackupAnswerUpdatesTheLabelsButNotTheRefreshTime)
{
    chooseCity("CN101020100", "上海");
    const Date earlier = fakes.clock.now() - 2000s;
    cache("CN101020100", 2000s);
    fakes.http.deliver(answerWithStatus("no more requests"));
    fakes.http.deliver(shanghaiAnswer());
    auto &w = load();
    appear();

    ASSERT_EQ(requestedURLs(), (std::vector<std::string>{shanghaiURL, shanghaiBackupURL}));
    EXPECT_EQ(fakes.http.requests[1].headers, (HttpHeaders{{"apikey", "b6e1d4a8c2f7095e3d1a6b4c8f2e7d03"}}));
    EXPECT_TRUE(w.useBackupURL);
    EXPECT_EQ(w.tempNowLabel.text(), "18");
    EXPECT_EQ(w.tempTodayLabel.text(), "12/25");
    EXPECT_EQ(stored(keys::lastTempNow), "18");
    EXPECT_EQ(suite().dateForKey(keys::refreshTime), earlier);

    // The switch stays on: the next refresh asks both again, and a backup that is exhausted too
    // leads to no third request.
    fakes.http.requests.clear();
    fakes.http.deliver(answerWithStatus("no more requests"));
    fakes.http.deliver(answerWithStatus("no more requests"));
    appear();
    EXPECT_EQ(requestedURLs(), (std::vector<std::string>{shanghaiURL, shanghaiBackupURL}));
    EXPECT_EQ(w.tempNowLabel.text(), "18");
}

TEST_F(TodayViewControllerTest, AFailedOrRefusedRefreshKeepsWhatIsShownAndTheCacheStale)
{
    struct Case {
        const char *what;
        std::optional<std::string> answer; // nothing: a transport failure
    };
    const Case cases[] = {
        {"transport failure", std::nullopt},
        {"invalid key", answerWithStatus("invalid key")},
        {"no city in the answer", R"({"HeWeather data service 3.0":[]})"},
        {"not an object", R"(["ok"])"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fakes.http.requests.clear();
        fakes.settings.suites.clear();
        chooseCity("CN101020100", "上海");
        cache("CN101020100", 1500s);
        const auto refreshed = suite().dateForKey(keys::refreshTime);
        if (c.answer)
            fakes.http.deliver(*c.answer);
        else
            fakes.http.fail();
        auto &w = load();
        appear();

        EXPECT_EQ(fakes.http.requests.size(), 1u); // no backup request
        EXPECT_EQ(w.tempNowLabel.text(), "--");
        EXPECT_EQ(w.tempTodayLabel.text(), "-/-");
        EXPECT_EQ(suite().dateForKey(keys::refreshTime), refreshed);
        EXPECT_EQ(stored(keys::lastTempNow), "5");
    }
}

TEST_F(TodayViewControllerTest, AnAnswerArrivingAfterTheWidgetIsGoneIsDropped)
{
    chooseCity("CN101020100", "上海");
    fakes.http.deliver(shanghaiAnswer());
    load();
    widget->viewWillAppear();
    widget.reset();
    fakes.runLoop.runPending();
    EXPECT_TRUE(fakes.http.requests[0].cancelled());
    EXPECT_FALSE(stored(keys::lastTempNow));
}

TEST_F(TodayViewControllerTest, EndpointsFollowTheConfigurationElseTheBuiltInOnes)
{
    fakes.platform.service = {};
    chooseCity("CN101020100", "上海");
    fakes.http.deliver(answerWithStatus("no more requests"));
    fakes.http.fail();
    load();
    appear();
    EXPECT_EQ(requestedURLs(),
              (std::vector<std::string>{
                  "http://127.0.0.1:27811/x3/weather?cityid=CN101020100&key=3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95",
                  "http://127.0.0.1:27811/heweather/pro/weather?cityid=CN101020100"}));
}

TEST_F(TodayViewControllerTest, ACityIdentifierCannotAddQueryParameters)
{
    chooseCity("CN1&key=stolen", "某地");
    fakes.http.fail();
    load();
    appear();
    EXPECT_EQ(requestedURLs(),
              std::vector<std::string>{"https://primary.test/x3/weather?cityid=CN1%26key%3Dstolen&key=3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95"});
}

TEST_F(TodayViewControllerTest, TheMonthIsTwoDigitsInTheDevicesZone)
{
    struct Case {
        Date instant;
        const char *month;
    };
    const Case cases[] = {
        {Date(std::chrono::sys_days(std::chrono::October / 15 / 2016) + 4h), "10"},
        {Date(std::chrono::sys_days(std::chrono::January / 15 / 2017) + 4h), "01"},
        // 16:30 GMT on 30 September is already 1 October in Shanghai (the tests' zone).
        {Date(std::chrono::sys_days(std::chrono::September / 30 / 2016) + 16h + 30min), "10"},
        {Date(std::chrono::sys_days(std::chrono::December / 31 / 2016) + 16h), "01"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TodayViewController::getTheMonth(c.instant), c.month);

    // Loaded in October, shown again in January: the month is read again at each appearance.
    fakes.clock.set(cases[0].instant);
    auto &w = load();
    EXPECT_EQ(w.month, "10");
    fakes.clock.set(cases[1].instant);
    appear();
    EXPECT_EQ(w.month, "01");
}

TEST_F(TodayViewControllerTest, TheTapOpensTheApplicationWhenThePlatformCanOpenURLs)
{
    auto &w = load();
    w.button.tap();
    EXPECT_EQ(fakes.urlOpener.opened, std::vector<std::string>{"velmora://velmora"});

    fakes.platform.urlOpener = nullptr;
    auto &bare = load();
    bare.button.tap(); // nothing to open it with: nothing happens
    EXPECT_EQ(fakes.urlOpener.opened.size(), 1u);
}

} // namespace
