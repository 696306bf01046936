#include "app/AddCityViewController.h"

#include "platform/fake/FakeHost.h"
#include "platform/fake/FakePlatform.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

const Date searchTime = Date(std::chrono::sys_days(std::chrono::May / 21 / 2016) + 5h);
const std::string primary = "https://primary.test/x3/weather?city=";
const std::string primaryKey = "&key=3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95";
const std::string backup = "http://backup.test/heweather/pro/weather?city=";
const std::string backupKey = "b6e1d4a8c2f7095e3d1a6b4c8f2e7d03";
const std::string beijingEncoded = "%E5%8C%97%E4%BA%AC";

std::string fixture(const std::string &name)
{
    return test::readText(std::filesystem::path(VELMORA_TEST_DIR) / "data" / name);
}

std::string statusAnswer(const std::string &status)
{
    return R"({"HeWeather data service 3.0":[{"status":")" + status + R"("}]})";
}

struct Delegate final : AddCityViewControllerDelegate {
    void addCityViewController(AddCityViewController &, const CityRef &city) override { picked.push_back(city); }
    std::vector<CityRef> picked;
};

struct AddCityViewControllerTest : ::testing::Test {
    test::TempDir home;
    fake::FakePlatform fakes{home.path()};
    fake::FakeHost host;
    Delegate delegate;
    std::unique_ptr<AddCityViewController> screen = newScreen();

    std::unique_ptr<AddCityViewController> newScreen()
    {
        fakes.clock.set(searchTime);
        auto s = std::make_unique<AddCityViewController>(fakes.platform, &delegate);
        s->setHost(host);
        s->viewDidLoad();
        return s;
    }

    // Types the text and presses the search button; answers stay queued until the run loop runs.
    void type(const std::string &text)
    {
        screen->searchBar.enterText(text);
        screen->searchBar.pressSearch();
    }
    void search(const std::string &text)
    {
        type(text);
        fakes.runLoop.runPending();
    }

    std::vector<std::string> rows() const
    {
        std::vector<std::string> texts;
        for (int r = 0; r < screen->rowCount(); ++r)
            texts.push_back(screen->rowText(r));
        return texts;
    }

    void expectErrorDialog(std::size_t count = 1)
    {
        ASSERT_EQ(host.alerts.size(), count);
        const Alert &alert = host.alerts.back();
        EXPECT_EQ(alert.title, "提示");
        EXPECT_EQ(alert.message.substr(0, alert.message.find('\n')), "无法连接服务器，请稍后再试");
        ASSERT_EQ(alert.actions.size(), 1u);
        EXPECT_EQ(alert.actions[0].title, "确认");
        EXPECT_EQ(alert.actions[0].style, Alert::Action::Style::defaultStyle);
    }
};

TEST_F(AddCityViewControllerTest, SetUpTakesTheKeyboardAndShowsNoRows)
{
    EXPECT_TRUE(screen->searchBar.isFirstResponder());
    EXPECT_TRUE(screen->searchBar.darkKeyboard());
    EXPECT_EQ(screen->separatorColor, Color::white());
    EXPECT_EQ(screen->background.top, flatNavyBlueColorDark());
    EXPECT_EQ(screen->background.bottom, flatBlackColor());
    EXPECT_EQ(screen->rowCount(), 0);
}

TEST_F(AddCityViewControllerTest, SearchedNameDropsOneTrailingShi)
{
    struct Case {
        std::string typed;
        std::string sentName; // percent-encoded
    };
    const Case cases[] = {
        {"北京", beijingEncoded},
        {"上海市", "%E4%B8%8A%E6%B5%B7"},       // 上海
        {"市", ""},                              // the name is empty
        {"市市", "%E5%B8%82"},                   // only one 市 goes
        {"市中心", "%E5%B8%82%E4%B8%AD%E5%BF%83"}, // a 市 elsewhere stays
        {"a&b=c", "a%26b%3Dc"},                  // cannot add a parameter of its own
        // spaces around the text go first, the ideographic one too; inner spaces stay
        {"  hangzhou ", "hangzhou"},
        {"\t上海市\n", "%E4%B8%8A%E6%B5%B7"},
        {"\u3000上海市\u3000", "%E4%B8%8A%E6%B5%B7"},
        {" Hang Zhou ", "Hang%20Zhou"},
    };
    for (const auto &c : cases) {
        fakes.http.requests.clear();
        fakes.http.deliver(statusAnswer("unknown city"));
        search(c.typed);
        ASSERT_EQ(fakes.http.requests.size(), 1u) << c.typed;
        EXPECT_EQ(fakes.http.requests[0].url, primary + c.sentName + primaryKey) << c.typed;
        EXPECT_TRUE(fakes.http.requests[0].headers.empty()) << c.typed;
    }
}

TEST_F(AddCityViewControllerTest, EmptySearchTextSendsNothing)
{
    for (const char *typed : {"", "   ", "\t\n"}) {
        search(typed);
        EXPECT_TRUE(fakes.http.requests.empty()) << '"' << typed << '"';
        EXPECT_EQ(screen->rowCount(), 0);
        EXPECT_FALSE(screen->hasSearched);
    }
}

TEST_F(AddCityViewControllerTest, LoadingRowWhileTheAnswerIsOnItsWay)
{
    fakes.http.deliver(fixture("tongzhou-search.json"));
    type("通州");
    EXPECT_TRUE(screen->isLoading);
    ASSERT_EQ(screen->rowCount(), 1);
    EXPECT_EQ(screen->cellIdentifier(0), "LoadingCell");
    EXPECT_FALSE(screen->canSelectRow(0));

    fakes.runLoop.runPending();
    EXPECT_FALSE(screen->isLoading);
    EXPECT_EQ(screen->cellIdentifier(0), "CitySearchCell");
}

TEST_F(AddCityViewControllerTest, ResultsCarryTheirWeatherAndSharedNamesAreToldApart)
{
    fakes.http.deliver(fixture("tongzhou-search.json"));
    search("通州");

    EXPECT_EQ(rows(), (std::vector<std::string>{"通州・北京", "通州・江苏"}));
    ASSERT_EQ(screen->citys.size(), 2u);
    const City &beijing = *screen->citys[0];
    EXPECT_EQ(beijing.cityName, "通州");
    EXPECT_EQ(beijing.cityID, "CN101010600");
    const Weather &w = *beijing.cityWeather;
    EXPECT_EQ(w.tempNow, "24");
    EXPECT_EQ(w.weatherNow, "多云");
    EXPECT_EQ(w.windDirectionToday, "西南风");
    EXPECT_EQ(w.windSCToday, "3-4");
    EXPECT_EQ(w.weatherToday, "多云");
    EXPECT_EQ(w.weatherTonight, "阴");
    EXPECT_EQ(w.minTempToday, "16");
    EXPECT_EQ(w.maxTempToday, "28");
    EXPECT_TRUE(w.dateArray.empty());
    EXPECT_TRUE(w.weatherArray.empty());
    EXPECT_EQ(w.timeStamp, searchTime);
    EXPECT_TRUE(host.alerts.empty());
}

TEST_F(AddCityViewControllerTest, SharedNameLabels)
{
    const std::pair<std::string, std::string> cases[] = {
        {"CN101010600", "通州・北京"}, {"CN101190509", "通州・江苏"}, {"CN101010300", "朝阳・北京"},
        {"CN101071201", "朝阳・辽宁"}, {"CN101010100", "北京"},
        // Past those four, a shared name of the city table gets its province, or its prefecture
        // when the province is shared too; the name stays the service's.
        {"CN101060110", "北京・吉林"}, {"CN101070111", "北京・沈阳"}, {"CN101070306", "北京・鞍山"},
        {"CN101091202", "北京"}, // 容城, one county under two codes
    };
    for (const auto &[cityID, label] : cases) {
        // Every city is called 北京 here: only the identifier decides the label.
        const City city("北京", cityID, Weather::blank(searchTime));
        EXPECT_EQ(AddCityViewController::resultLabel(city), label) << cityID;
    }
}

TEST_F(AddCityViewControllerTest, PickingAResultHandsItOverUnderTheServicesName)
{
    fakes.http.deliver(fixture("tongzhou-search.json"));
    search("通州");
    ASSERT_TRUE(screen->canSelectRow(1));

    screen->tableView.selectRow(1);

    ASSERT_EQ(delegate.picked.size(), 1u);
    EXPECT_EQ(delegate.picked[0], screen->citys[1]);
    EXPECT_EQ(delegate.picked[0]->cityName, "通州");
    EXPECT_EQ(delegate.picked[0]->cityID, "CN101190509");
    EXPECT_EQ(delegate.picked[0]->cityWeather->weatherNow, "小雨");
    EXPECT_FALSE(screen->searchBar.isFirstResponder());
    EXPECT_EQ(host.dismissals, std::vector<bool>{true});
}

TEST_F(AddCityViewControllerTest, UnknownCityShowsOneRowThatCannotBePicked)
{
    fakes.http.deliver(statusAnswer("unknown city"));
    search("火星");

    EXPECT_EQ(rows(), std::vector<std::string>{"无可用城市"});
    EXPECT_EQ(screen->cellIdentifier(0), "CitySearchCell");
    EXPECT_FALSE(screen->canSelectRow(0));
    screen->tableView.selectRow(0);
    EXPECT_TRUE(delegate.picked.empty());
    EXPECT_TRUE(host.dismissals.empty());
    EXPECT_TRUE(host.alerts.empty());
}

TEST_F(AddCityViewControllerTest, UsedUpPrimaryKeyRepeatsOnceOnTheBackupWithItsHeader)
{
    fakes.http.deliver(statusAnswer("no more requests"));
    fakes.http.deliver(fixture("tongzhou-search.json"));
    search("通州市");

    ASSERT_EQ(fakes.http.requests.size(), 2u);
    const auto &repeat = fakes.http.requests[1];
    EXPECT_EQ(repeat.url, backup + "%E9%80%9A%E5%B7%9E"); // 通州, without the key
    EXPECT_EQ(repeat.header("apikey"), backupKey);
    EXPECT_EQ(rows(), (std::vector<std::string>{"通州・北京", "通州・江苏"}));
    EXPECT_FALSE(screen->isLoading);
    EXPECT_TRUE(host.alerts.empty());

    // Later searches of this screen go to the backup with its header at once: without the header the
    // gateway would refuse, and the refusal would show the error dialog before every result.
    fakes.http.requests.clear();
    fakes.http.deliver(fixture("beijing-answer.json"));
    search("北京");
    ASSERT_EQ(fakes.http.requests.size(), 1u);
    EXPECT_EQ(fakes.http.requests[0].url, backup + beijingEncoded);
    EXPECT_EQ(fakes.http.requests[0].header("apikey"), backupKey);
    EXPECT_EQ(rows(), std::vector<std::string>{"北京"});
    EXPECT_TRUE(host.alerts.empty());
}

TEST_F(AddCityViewControllerTest, BackupAlsoUsedUpMakesNoThirdAttempt)
{
    fakes.http.deliver(statusAnswer("no more requests"));
    fakes.http.deliver(statusAnswer("no more requests"));
    search("北京");

    EXPECT_EQ(fakes.http.requests.size(), 2u); // FakeHttp would throw on a third
    EXPECT_FALSE(screen->isLoading);
    EXPECT_EQ(rows(), std::vector<std::string>{"无可用城市"});
}

TEST_F(AddCityViewControllerTest, NewSearchCancelsTheRequestInFlight)
{
    fakes.http.deliver(fixture("beijing-answer.json"));
    fakes.http.deliver(fixture("tongzhou-search.json"));
    type("北京");
    type("通州");

    ASSERT_EQ(fakes.http.requests.size(), 2u);
    EXPECT_TRUE(fakes.http.requests[0].cancelled());
    EXPECT_FALSE(fakes.http.requests[1].cancelled());
    fakes.runLoop.runPending();
    // Only the second search's answer arrives: no 北京 among the results.
    EXPECT_EQ(rows(), (std::vector<std::string>{"通州・北京", "通州・江苏"}));
}

TEST_F(AddCityViewControllerTest, FailedRequestEndsTheLoadingRowWithTheErrorDialog)
{
    const std::function<void(fake::FakeHttp &)> failures[] = {
        [](fake::FakeHttp &http) { http.fail(); },                     // no answer
        [](fake::FakeHttp &http) { http.deliver("<html>502</html>"); }, // not JSON
        [](fake::FakeHttp &http) { http.deliver("[]"); },               // JSON, not the service's
        [](fake::FakeHttp &http) { http.deliver(R"({"HeWeather data service 3.0":{}})"); },
    };
    for (std::size_t i = 0; i < std::size(failures); ++i) {
        host.alerts.clear();
        failures[i](fakes.http);
        search("北京");
        EXPECT_FALSE(screen->isLoading) << i;
        EXPECT_EQ(screen->rowCount(), 0) << i << ": no \"无可用城市\" for a search that got no answer";
        EXPECT_EQ(rows(), std::vector<std::string>{}) << i;
        expectErrorDialog();
    }
}

TEST_F(AddCityViewControllerTest, FailedBackupRepeatAlsoEndsTheLoadingRow)
{
    fakes.http.deliver(statusAnswer("no more requests"));
    fakes.http.fail();
    search("北京");

    EXPECT_FALSE(screen->isLoading);
    EXPECT_EQ(screen->rowCount(), 0);
    expectErrorDialog();
}

TEST_F(AddCityViewControllerTest, OtherStatusShowsTheDialogOnceAndKeepsTheResultsFound)
{
    const std::string answer = R"({"HeWeather data service 3.0":[)"
        R"({"status":"ok","basic":{"city":"北京","id":"CN101010100"},"now":{"cond":{"txt":"晴"},"tmp":"23","wind":{"dir":"南风","sc":"微风"}}},)"
        R"({"status":"invalid key"},{"status":"anr"},)"
        R"({"status":"ok","basic":{"city":"无名"}}]})"; // no identifier: cannot be added
    fakes.http.deliver(answer);
    search("北京");

    EXPECT_EQ(rows(), std::vector<std::string>{"北京"});
    const Weather &w = *screen->citys[0]->cityWeather;
    EXPECT_EQ(w.tempNow, "23");
    // No forecast in the answer: today's texts keep a new record's values.
    EXPECT_EQ(w.weatherToday, "");
    EXPECT_EQ(w.maxTempToday, "");
    expectErrorDialog();
}

TEST_F(AddCityViewControllerTest, APlaceWithAnEmptyNameOrIdentifierIsNotAdded)
{
    // A city with no identifier could never be refreshed, one with no name never told apart.
    for (const std::string basic : {R"({"city":"","id":"CN101010100"})", R"({"city":"北京","id":""})"}) {
        SCOPED_TRACE(basic);
        host.alerts.clear();
        fakes.http.deliver(R"({"HeWeather data service 3.0":[{"status":"ok","basic":)" + basic + "}]}");
        search("北京");
        EXPECT_TRUE(screen->citys.empty());
        expectErrorDialog();
    }
}

TEST_F(AddCityViewControllerTest, AnAnswerWithAnAbsurdFieldIsRefusedWhole)
{
    const std::string beijing = R"({"status":"ok","basic":{"city":"北京","id":"CN101010100"}})";
    std::string longName;
    for (int i = 0; i < 300'000; ++i)
        longName += "北";
    const std::string cases[] = {
        R"({"status":"ok","basic":{"city":")" + longName + R"(","id":"CN101010100"}})",
        R"({"status":"ok","basic":{"city":")" + std::string(65, 'a') + R"(","id":"CN101010100"}})",
        R"({"status":"ok","basic":{"city":"北京","id":")" + std::string(33, '1') + R"("}})",
        R"({"status":"ok","basic":{"city":"北京","id":"CN101010100"},"now":{"cond":{"txt":"晴"},"tmp":")"
            + std::string(1'000'000, '9') + R"(","wind":{"dir":"南风","sc":"微风"}}})",
        R"({"status":"ok","basic":{"city":"北京","id":"CN101010100"},"daily_forecast":[{"cond":{"txt_d":")"
            + std::string(33, 'x') + R"(","txt_n":"晴"},"tmp":{"min":"1","max":"2"}}]})",
    };
    for (const auto &absurd : cases) {
        host.alerts.clear();
        // The good element beside it does not get through either.
        fakes.http.deliver(R"({"HeWeather data service 3.0":[)" + beijing + "," + absurd + "]}");
        search("北京");
        EXPECT_TRUE(screen->citys.empty());
        EXPECT_EQ(rows(), std::vector<std::string>{}) << "an answer refused is no answer that there is no such city";
        expectErrorDialog();
    }

    // A name of 64 characters is still a name.
    host.alerts.clear();
    std::string longest;
    for (int i = 0; i < 64; ++i)
        longest += "名";
    fakes.http.deliver(R"({"HeWeather data service 3.0":[{"status":"ok","basic":{"city":")" + longest
                       + R"(","id":"CN101010100"}}]})");
    search("北京");
    EXPECT_EQ(rows(), std::vector<std::string>{longest});
    EXPECT_TRUE(host.alerts.empty());
}

TEST_F(AddCityViewControllerTest, ResultWithoutWeatherStillComesWithANewRecord)
{
    fakes.http.deliver(R"({"HeWeather data service 3.0":[{"status":"ok","basic":{"city":"北京","id":"CN101010100"}}]})");
    search("北京");

    ASSERT_EQ(screen->citys.size(), 1u);
    const Weather &w = *screen->citys[0]->cityWeather;
    EXPECT_EQ(w.tempNow, "0");
    EXPECT_EQ(w.weatherNow, "");
    EXPECT_EQ(w.timeStamp, searchTime);
}

TEST_F(AddCityViewControllerTest, CancelButtonClosesTheScreen)
{
    screen->searchBar.pressCancel();
    EXPECT_FALSE(screen->searchBar.isFirstResponder());
    EXPECT_EQ(host.dismissals, std::vector<bool>{true});
}

TEST_F(AddCityViewControllerTest, AnswerAfterTheScreenIsGoneReachesNothing)
{
    fakes.http.deliver(fixture("beijing-answer.json"));
    type("北京");
    screen.reset();
    EXPECT_EQ(fakes.runLoop.runPending(), 1u);
    EXPECT_TRUE(fakes.http.requests[0].cancelled());
    EXPECT_TRUE(delegate.picked.empty());
}

} // namespace
