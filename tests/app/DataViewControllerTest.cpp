/*
 * Exercises DataViewController, the page that refreshes one city's weather. Pulling its
 * RefreshHeader sends a request through the fake HTTP client, and the fake run loop delivers the
 * queued answers. parseDictionary then writes them into the shared City's Weather and the page's
 * aqiText. The fixture wires a FakePlatform rooted in a temporary home, a FakeHost that records
 * alerts, and an observer counting updateEmitter notifications for the city. The helpers answer,
 * object and forecast assemble service-shaped JSON text, so each test spells out only the members
 * it cares about.
 */
#include "app/DataViewController.h"

#include "app/Notifications.h"
#include "core/WeatherDisplayManager.h"
#include "platform/fake/FakeHost.h"
#include "platform/fake/FakePlatform.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

#include <initializer_list>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// 2016-05-21 01:00 in Beijing, still 2016-05-20 in UTC: a page that read the date in the wrong
// zone would get the forecast dates wrong.
const Date earlyMorningInBeijing = Date(std::chrono::sys_days(std::chrono::May / 20 / 2016) + 17h);

// This is the expected primary URL for the fixture's city, with the key in the query. The backup
// URL below carries no key, because that request sends it as a header.
const std::string primaryURL = "https://primary.test/x3/weather?cityid=CN101010100&key=3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95";
const std::string backupURL = "http://backup.test/heweather/pro/weather?cityid=CN101010100";

std::string loadFixture()
{
    // The fixture holds a complete ok answer. The tests rely on its current temperature 23, its
    // air quality 良 with 80, and the six forecast days after today.
    return test::readText(std::filesystem::path(VELMORA_TEST_DIR) / "data" / "beijing-answer.json");
}

// Pieces of an answer, written the way the service writes them.
std::string answer(std::initializer_list<std::string> elements)
{
    // Elements are joined with commas into the array under the answer key, so answer({a, b}) ends
    // in [a,b]}. An empty list gives an empty array.
    std::string text = R"({"HeWeather data service 3.0":[)";
    bool first = true;
    for (const auto &e : elements) {
        text += first ? "" : ",";
        text += e;
        first = false;
    }
    return text + "]}";
}

std::string object(std::initializer_list<std::pair<std::string, std::string>> members)
{
    std::string text = "{";
    bool first = true;
    for (const auto &[key, value] : members) {
        // Values are pasted in as raw JSON, so callers quote strings themselves, as okStatus does.
        // Keys may repeat: object({{"a","1"},{"a","2"}}) gives {"a":1,"a":2}, which the
        // repeated-now case relies on.
        text += first ? "\"" : ",\"";
        text += key + "\":" + value;
        first = false;
    }
    return text + "}";
}

const std::string okStatus = R"("ok")";
// This is a valid now member. Its tmp of 23 is the value fillWeather and several tests look for.
const std::string now = R"({"cond":{"code":"100","txt":"晴"},"tmp":"23","wind":{"dir":"西南风","sc":"3-4"}})";
const std::string aqi = R"({"city":{"aqi":"80","qlty":"良"}})";

// Today and the forecast days after it from `firstDay` of May 2016, "txt_d" D0, D1, …, lows L0, …,
// highs H0, ….
std::string forecast(int firstDay = 21, int count = static_cast<int>(forecastLength) + 1)
{
    // The default count is forecastLength + 1, meaning today plus the stored forecast days. The
    // short-forecast case passes forecastLength to fall one day short. The day number is added
    // without any month rollover, so callers keep firstDay + count - 1 within May.
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        const auto n = std::to_string(i);
        const auto date = "2016-05-" + std::to_string(firstDay + i);
        text += (i ? "," : "");
        text += R"({"cond":{"txt_d":"D)" + n + R"(","txt_n":"N)" + n + R"("},"date":")" + date
            + R"(","tmp":{"max":"H)" + n + R"(","min":"L)" + n + R"("}})";
    }
    return text + "]";
}

struct DataViewControllerTest : ::testing::Test {
    // home precedes fakes because fakes is built from its path. The constructor body runs after
    // every member is initialised, so city is ready when the observer compares against it.
    test::TempDir home;
    fake::FakePlatform fakes{home.path()};
    fake::FakeHost host;
    std::unique_ptr<DataViewController> page;
    // The city starts with a blank Weather stamped at the early-morning instant, so its timeStamp
    // can be compared before and after a read.
    CityRef city = std::make_shared<City>("北京", "CN101010100", Weather::blank(earlyMorningInBeijing));
    // This counts updateEmitter notifications, showing how many times the display was told to
    // update.
    int emitterUpdates = 0;

    DataViewControllerTest()
    {
        // The clock is set before the first page is created, so the page sees this instant from
        // the start.
        fakes.clock.set(earlyMorningInBeijing);
        fakes.notifications.addObserver(this, std::string(notifications::updateEmitter), [this](const Notification &n) {
            // Every update must carry this fixture's city. any_cast throws std::bad_any_cast if
            // the notification's object holds another type.
            EXPECT_EQ(std::any_cast<CityRef>(n.object), city);
            ++emitterUpdates;
        });
        page = newPage();
    }
    // Removing the observer stops the notifications from calling a lambda that captured this after
    // the fixture is destroyed.
    ~DataViewControllerTest() override { fakes.notifications.removeObserver(this); }

    std::unique_ptr<DataViewController> newPage()
    {
        auto p = std::make_unique<DataViewController>(fakes.platform, host, city);
        // Each page is returned already loaded. The backup-flag test uses a fresh one to get a
        // page whose flag starts false.
        p->viewDidLoad();
        return p;
    }

    // Pulls the page down and lets every answer arrive.
    void refresh()
    {
        page->header.beginRefreshing();
        // Answers arrive only when runPending runs the queued work. The page-gone test relies on
        // this by destroying the page in between.
        fakes.runLoop.runPending();
    }

    void read(const std::string &text)
    {
        // A text that is not JSON fails the assertion and returns before parseDictionary. That is
        // why the non-JSON case goes through refresh instead.
        auto value = JsonValue::parse(text);
        ASSERT_TRUE(value) << text;
        page->parseDictionary(*value);
    }

    Weather &weather() { return *city->cityWeather; }

    // A city whose weather an earlier answer filled.
    void fillWeather()
    {
        // Every section is filled once and then checked as accepted, so later tests compare
        // against a fully populated Weather.
        read(answer({object({{"status", okStatus}, {"aqi", aqi}, {"now", now}, {"daily_forecast", forecast()}})}));
        ASSERT_TRUE(host.alerts.empty());
        ASSERT_EQ(weather().tempNow, "23");
    }
};

// The dialog's first line is always the same; a second, when there is one, says why.
void expectErrorDialog(const fake::FakeHost &host)
{
    ASSERT_EQ(host.alerts.size(), 1u);
    const Alert &alert = host.alerts.front();
    EXPECT_EQ(alert.title, "提示");
    // Comparing only up to the first newline lets the same check pass with or without a reason
    // line. When there is no newline, find returns npos and substr keeps the whole message.
    EXPECT_EQ(alert.message.substr(0, alert.message.find('\n')), "无法连接服务器，请稍后再试");
    ASSERT_EQ(alert.actions.size(), 1u);
    EXPECT_EQ(alert.actions[0].title, "确认");
    EXPECT_EQ(alert.actions[0].style, Alert::Action::Style::defaultStyle);
}

// --- The exchange --------------------------------------------------------------------------------

TEST_F(DataViewControllerTest, FreshPageSendsOnePrimaryRequestAndShowsTheAnswer)
{
    // deliver queues one answer per expected request. Only one is needed here, because an ok
    // primary answer ends the exchange.
    fakes.http.deliver(loadFixture());
    refresh();

    ASSERT_EQ(fakes.http.requests.size(), 1u);
    EXPECT_EQ(fakes.http.requests[0].url, primaryURL);
    // The primary request carries its key in the URL and sends no headers.
    EXPECT_TRUE(fakes.http.requests[0].headers.empty());
    EXPECT_EQ(weather().tempNow, "23");
    EXPECT_EQ(page->aqiText, WeatherDisplayManager::airQualityText("良", "80"));
    EXPECT_TRUE(host.alerts.empty());
    // One accepted answer gives exactly one update, and the header returns to idle once the answer
    // is handled.
    EXPECT_EQ(emitterUpdates, 1);
    EXPECT_EQ(page->header.state(), RefreshHeader::State::idle);
}

TEST_F(DataViewControllerTest, NoMoreRequestsSwitchesThisPageToAlsoAskingTheBackup)
{
    // Two answers are queued in order. The first is the primary's exhausted status, whose now data
    // is not written. The second is the fixture, which answers the backup request that status
    // triggers.
    fakes.http.deliver(answer({object({{"status", R"("no more requests")"}, {"now", now}})}));
    fakes.http.deliver(loadFixture());
    refresh();

    ASSERT_EQ(fakes.http.requests.size(), 2u);
    EXPECT_EQ(fakes.http.requests[0].url, primaryURL);
    EXPECT_EQ(fakes.http.requests[1].url, backupURL);
    EXPECT_EQ(fakes.http.requests[1].headers, (HttpHeaders{{"apikey", "b6a63f13f6de06124ba5a3f2252ce707"}}));
    EXPECT_TRUE(page->useBackupURL);
    EXPECT_TRUE(host.alerts.empty());
    EXPECT_EQ(weather().tempNow, "23") << "the backup answer is read";
    EXPECT_EQ(emitterUpdates, 2) << "the display updates after the primary answer and again after the backup";

    // Every later refresh of this page asks both, primary first; a backup that is exhausted too never
    // leads to a third request.
    fakes.http.requests.clear();
    fakes.http.deliver(answer({object({{"status", R"("no more requests")"}})}));
    fakes.http.deliver(answer({object({{"status", R"("no more requests")"}})}));
    refresh();
    // Both legs report exhaustion and no third answer is queued, so the exchange stops at two
    // requests without a dialog.
    ASSERT_EQ(fakes.http.requests.size(), 2u);
    EXPECT_EQ(fakes.http.requests[0].url, primaryURL);
    EXPECT_EQ(fakes.http.requests[1].url, backupURL);
    EXPECT_TRUE(host.alerts.empty());

    // A new page object starts with the primary endpoint alone.
    page = newPage();
    fakes.http.requests.clear();
    fakes.http.deliver(loadFixture());
    refresh();
    EXPECT_EQ(fakes.http.requests.size(), 1u);
}

TEST_F(DataViewControllerTest, TransportFailuresShowTheDialogOnceAndKeepTheWeather)
{
    fillWeather();
    const Weather before = weather();

    // fail makes the next request end in a transport error. No answer is read, so the weather
    // filled above stays.
    fakes.http.fail();
    refresh();
    EXPECT_EQ(fakes.http.requests.size(), 1u) << "no backup request after a failed primary";
    expectErrorDialog(host);
    EXPECT_EQ(page->header.state(), RefreshHeader::State::idle);
    // The count is still 0 even after fillWeather, so calling parseDictionary directly posts no
    // update; only the refresh path does.
    EXPECT_EQ(emitterUpdates, 0);

    // The same on the backup leg.
    host.alerts.clear();
    // Setting the flag directly puts the page in backup mode. The primary then answers exhausted
    // and the backup request fails, which makes three requests in this test overall.
    page->useBackupURL = true;
    fakes.http.deliver(answer({object({{"status", R"("no more requests")"}})}));
    fakes.http.fail();
    refresh();
    EXPECT_EQ(fakes.http.requests.size(), 3u);
    expectErrorDialog(host);
    EXPECT_TRUE(weather().sameValues(before));
    EXPECT_EQ(page->header.state(), RefreshHeader::State::idle);
}

TEST_F(DataViewControllerTest, TheDialogSaysWhyBelowItsUsualLine)
{
    struct Case {
        const char *name;
        std::function<void(fake::FakeHttp &)> answer;
        std::string reason; // the second line; none when nothing tells why
    };
    const Case cases[] = {
        {"transport failure the client explains",
         [](fake::FakeHttp &http) {
             http.failure = "本地天气网关无法连接天气数据源（Open-Meteo），请检查网络连接";
             http.fail();
         },
         "本地天气网关无法连接天气数据源（Open-Meteo），请检查网络连接"},
        {"transport failure without a reason", [](fake::FakeHttp &http) { http.fail(); }, ""},
        {"the key refused",
         [](fake::FakeHttp &http) { http.deliver(answer({object({{"status", R"("invalid key")"}})})); },
         "天气服务拒绝了密钥，请检查 service.conf 中的密钥"},
        {"not the service's format",
         [](fake::FakeHttp &http) { http.deliver(std::string_view(R"({"HeWeather data service 3.0":7})")); },
         "天气服务的回答无法读取"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host.alerts.clear();
        // failure is cleared before each case, so a reason set by an earlier case cannot leak into
        // a later message.
        fakes.http.failure.clear();
        c.answer(fakes.http);
        refresh();
        ASSERT_EQ(host.alerts.size(), 1u);
        // An empty reason means the message is exactly the first line, with no trailing newline.
        EXPECT_EQ(host.alerts[0].message, c.reason.empty() ? "无法连接服务器，请稍后再试" : "无法连接服务器，请稍后再试\n" + c.reason);
    }
}

TEST_F(DataViewControllerTest, AnswerThatIsNotJsonIsAFailure)
{
    // The text is not JSON at all. The page shows the dialog and does not try the backup.
    fakes.http.deliver(std::string_view("<html>502 Bad Gateway</html>"));
    refresh();
    expectErrorDialog(host);
    EXPECT_EQ(fakes.http.requests.size(), 1u);
}

TEST_F(DataViewControllerTest, AnswerArrivingAfterThePageIsGoneStillUpdatesTheCity)
{
    fakes.http.deliver(loadFixture());
    page->header.beginRefreshing();
    // The page is destroyed after the request starts but before its answer runs. The city is
    // shared through CityRef, so the weather is still written.
    page.reset();
    fakes.runLoop.runPending();

    EXPECT_EQ(weather().tempNow, "23");
    // dateArray alternates a date and its weekday, giving two entries per forecast day.
    EXPECT_EQ(weather().dateArray.size(), 2 * forecastLength);
    EXPECT_TRUE(host.alerts.empty());
}

TEST(DataViewControllerRequests, SearchFormsEncodeTheNameAndCarryTheKeyAsTheirEndpointWants)
{
    const auto service = fake::FakePlatform::testService();
    // The city name is percent-encoded byte by byte from its UTF-8 form.
    const auto primary = NetworkManager::searchRequest(service.url, service.apikey, "北京");
    EXPECT_EQ(primary.url, "https://primary.test/x3/weather?city=%E5%8C%97%E4%BA%AC&key=3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95");
    EXPECT_TRUE(primary.headers.empty());
    const auto backup = NetworkManager::backupSearchRequest(service, "北京");
    EXPECT_EQ(backup.url, "http://backup.test/heweather/pro/weather?city=%E5%8C%97%E4%BA%AC");
    EXPECT_EQ(backup.headers, (HttpHeaders{{"apikey", "b6a63f13f6de06124ba5a3f2252ce707"}}));
}

// --- Reading an answer ---------------------------------------------------------------------------

TEST_F(DataViewControllerTest, OkAnswerWritesEveryFieldWithTheServiceDates)
{
    // The read must keep the timestamp the city already had rather than stamping a new one.
    const Date stamp = weather().timeStamp;
    read(loadFixture());

    EXPECT_TRUE(host.alerts.empty());
    EXPECT_EQ(weather().tempNow, "23");
    EXPECT_EQ(weather().weatherNow, "晴");
    EXPECT_EQ(weather().windDirectionToday, "西南风");
    EXPECT_EQ(weather().windSCToday, "3-4");
    EXPECT_EQ(weather().weatherToday, "晴");
    EXPECT_EQ(weather().weatherTonight, "晴");
    EXPECT_EQ(weather().minTempToday, "17");
    EXPECT_EQ(weather().maxTempToday, "29");
    // Today in Beijing is 21 May, so the stored days start on the 22nd, each followed by its
    // weekday.
    EXPECT_EQ(weather().dateArray,
              (std::vector<std::string>{"2016-05-22", "星期日", "2016-05-23", "星期一", "2016-05-24", "星期二",
                                        "2016-05-25", "星期三", "2016-05-26", "星期四", "2016-05-27", "星期五"}));
    EXPECT_EQ(weather().weatherArray, (std::vector<std::string>{"多云", "小雨", "阴", "晴", "雷阵雨", "多云"}));
    EXPECT_EQ(weather().minTempArray, (std::vector<std::string>{"18", "16", "15", "19", "18", "17"}));
    EXPECT_EQ(weather().maxTempArray, (std::vector<std::string>{"30", "24", "26", "31", "27", "28"}));
    EXPECT_EQ(weather().timeStamp, stamp);
    EXPECT_EQ(page->aqiText, WeatherDisplayManager::airQualityText("良", "80"));
    EXPECT_FALSE(page->useBackupURL);
}

TEST_F(DataViewControllerTest, ServiceDayBehindTheCityZoneGetsLocalDatesButKeepsItsConditions)
{
    // The service still starts at 20 May although it is already the 21st in Beijing.
    read(answer({object({{"status", okStatus}, {"daily_forecast", forecast(20)}})}));

    EXPECT_TRUE(host.alerts.empty());
    EXPECT_EQ(weather().dateArray,
              (std::vector<std::string>{"2016-05-22", "星期日", "2016-05-23", "星期一", "2016-05-24", "星期二",
                                        "2016-05-25", "星期三", "2016-05-26", "星期四", "2016-05-27", "星期五"}));
    // Forecast entries are taken by position after the first, D1 to D6, while their dates are
    // counted from the city's own day. So D1, whose service date is 21 May, is stored under 22
    // May.
    EXPECT_EQ(weather().weatherArray, (std::vector<std::string>{"D1", "D2", "D3", "D4", "D5", "D6"}));
    EXPECT_EQ(weather().minTempArray, (std::vector<std::string>{"L1", "L2", "L3", "L4", "L5", "L6"}));
    EXPECT_EQ(weather().weatherToday, "D0") << "today's values are read whatever the dates say";
    EXPECT_EQ(weather().weatherTonight, "N0");
}

TEST_F(DataViewControllerTest, SecondElementWithABadStatusKeepsTheFirstAndShowsTheDialog)
{
    read(answer({object({{"status", okStatus}, {"now", now}}),
                 object({{"status", R"("unknown city")"}, {"now", R"({"cond":{},"tmp":"-5","wind":{"dir":"x","sc":"y"}})"}})}));
    // An unknown status in a later element leaves the first element's values written. A malformed
    // later element instead rejects the whole answer, as the malformed-answers test shows.
    EXPECT_EQ(weather().tempNow, "23");
    expectErrorDialog(host);
    EXPECT_FALSE(page->useBackupURL);
}

TEST_F(DataViewControllerTest, NoMoreRequestsWritesNothingEvenWithDataAlongside)
{
    fillWeather();
    const Weather before = weather();
    const std::string aqiBefore = page->aqiText;

    // The data comes before the status in key order: the status pass still wins.
    read(answer({object({{"now", R"({"cond":{"txt":"雨"},"tmp":"5","wind":{"dir":"北风","sc":"5"}})"},
                         {"aqi", R"({"city":{"aqi":"300","qlty":"重度污染"}})"},
                         {"daily_forecast", forecast()},
                         {"status", R"("no more requests")"}})}));
    EXPECT_TRUE(weather().sameValues(before));
    EXPECT_EQ(page->aqiText, aqiBefore);
    // Exhaustion only sets the backup flag and raises no dialog, even when the answer is read
    // directly.
    EXPECT_TRUE(page->useBackupURL);
    EXPECT_TRUE(host.alerts.empty());
}

TEST_F(DataViewControllerTest, PartsTheAnswerLeavesOutKeepTheirValues)
{
    fillWeather();
    const Weather before = weather();
    const std::string aqiBefore = page->aqiText;

    // now is present while the forecast and aqi are absent, so only the current values change.
    read(answer({object({{"status", okStatus}, {"now", R"({"cond":{},"tmp":"30","wind":{"dir":"北风","sc":"1-2"}})"}})}));
    EXPECT_EQ(weather().tempNow, "30");
    EXPECT_EQ(weather().weatherNow, "") << "a missing condition text reads as empty";
    EXPECT_EQ(page->aqiText, aqiBefore) << "no \"aqi\": the last air-quality text stays";
    EXPECT_EQ(weather().dateArray, before.dateArray);
    EXPECT_EQ(weather().weatherToday, before.weatherToday);

    read(answer({object({{"daily_forecast", forecast()}, {"aqi", R"({"city":{"aqi":"80"}})"}})}));
    EXPECT_EQ(weather().tempNow, "30") << "no \"now\": the current values stay";
    // The aqi member lacks qlty, so the grade reads as empty and the text is built from an empty
    // grade and 80.
    EXPECT_EQ(page->aqiText, WeatherDisplayManager::airQualityText("", "80"));

    // An empty answer array, or elements that are not objects, change nothing and say nothing.
    const Weather afterTwo = weather();
    read(answer({}));
    // Non-object elements are skipped silently. A member of the wrong JSON type inside an object
    // fails instead.
    read(answer({"42", "\"ok\"", "null"}));
    EXPECT_TRUE(weather().sameValues(afterTwo));
    EXPECT_TRUE(host.alerts.empty());
}

// Answers the service would never send: each shows the error dialog and leaves the city and the page
// exactly as they were.
TEST_F(DataViewControllerTest, MalformedAnswersShowTheDialogAndWriteNothing)
{
    fillWeather();
    const Weather before = weather();
    const std::string aqiBefore = page->aqiText;
    const std::string goodNow = now;
    const std::string goodForecast = forecast();

    auto dayWith = [](const std::string &first) {
        std::string days = forecast();
        // The first forecast day is replaced by `first`. find lands on the "},{" that closes day
        // 0, and substr from one past it keeps the comma, giving [first,{day 1}...] with the other
        // days intact.
        return "[" + first + days.substr(days.find("},{") + 1);
    };

    // Each case breaks one rule on a field's presence, JSON type or length. Many cases omit
    // status, so the checks apply to the data itself.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"answer not an object", R"(["HeWeather data service 3.0"])"},
        {"no answer key", R"({"HeWeather data service 2.0":[]})"},
        {"answer key not an array", R"({"HeWeather data service 3.0":{"status":"ok"}})"},
        {"status not a string", answer({object({{"status", "200"}, {"now", goodNow}})})},
        {"short forecast", answer({object({{"status", okStatus}, {"daily_forecast", forecast(21, static_cast<int>(forecastLength))}})})},
        {"forecast not an array", answer({object({{"daily_forecast", R"({"0":{}})"}})})},
        {"forecast day not an object", answer({object({{"daily_forecast", dayWith(R"("2016-05-21")")}})})},
        {"date not numbers", answer({object({{"daily_forecast", dayWith(R"({"cond":{"txt_d":"a","txt_n":"b"},"date":"2016-05-2x","tmp":{"max":"1","min":"0"}})")}})})},
        {"first day without txt_n", answer({object({{"daily_forecast", dayWith(R"({"cond":{"txt_d":"a"},"date":"2016-05-21","tmp":{"max":"1","min":"0"}})")}})})},
        {"temperature a number", answer({object({{"daily_forecast", dayWith(R"({"cond":{"txt_d":"a","txt_n":"b"},"date":"2016-05-21","tmp":{"max":1,"min":"0"}})")}})})},
        {"now without tmp", answer({object({{"now", R"({"cond":{"txt":"晴"},"wind":{"dir":"北风","sc":"3"}})"}})})},
        {"now.tmp a number", answer({object({{"now", R"({"cond":{"txt":"晴"},"tmp":23,"wind":{"dir":"北风","sc":"3"}})"}})})},
        {"now without cond", answer({object({{"now", R"({"tmp":"23","wind":{"dir":"北风","sc":"3"}})"}})})},
        {"now.cond.txt not a string", answer({object({{"now", R"({"cond":{"txt":["晴"]},"tmp":"23","wind":{"dir":"北风","sc":"3"}})"}})})},
        {"now without wind.sc", answer({object({{"now", R"({"cond":{},"tmp":"23","wind":{"dir":"北风"}})"}})})},
        {"aqi without city", answer({object({{"aqi", R"({"aqi":"80"})"}})})},
        {"aqi grade not a string", answer({object({{"aqi", R"({"city":{"qlty":null}})"}})})},
        // Fields far longer than any the service sends: a 1 MB temperature once swelled the city list
        // file to megabytes. Every occurrence counts, a repeated key's and a later forecast day's too.
        {"1 MB temperature", answer({object({{"now", R"({"cond":{"txt":"晴"},"tmp":")" + std::string(1'000'000, '9') + R"(","wind":{"dir":"北风","sc":"3"}})"}})})},
        {"17-character temperature", answer({object({{"now", R"({"cond":{"txt":"晴"},"tmp":"12345678901234567","wind":{"dir":"北风","sc":"3"}})"}})})},
        {"33-character condition", answer({object({{"now", R"({"cond":{"txt":")" + std::string(33, 'x') + R"("},"tmp":"23","wind":{"dir":"北风","sc":"3"}})"}})})},
        {"long wind term in a repeated now", answer({object({{"now", goodNow}, {"now", R"({"cond":{"txt":"晴"},"tmp":"23","wind":{"dir":")" + std::string(40, 'N') + R"(","sc":"3"}})"}})})},
        {"long air-quality grade", answer({object({{"aqi", R"({"city":{"aqi":"80","qlty":")" + std::string(100, 'q') + R"("}})"}})})},
        {"long maximum on the last day", [&] {
             std::string days = forecast();
             const auto last = days.rfind(R"("max":")");
             // rfind finds the last day's "max". Inserting 20 nines seven characters on, just
             // inside the opening quote, lengthens only that value.
             return answer({object({{"daily_forecast", days.insert(last + 7, std::string(20, '9'))}})});
         }()},
        // A good first element does not get through when a later one is broken.
        {"second element broken", answer({object({{"now", R"({"cond":{"txt":"雪"},"tmp":"-9","wind":{"dir":"北风","sc":"3"}})"}}),
                                          object({{"now", R"({"tmp":"23"})"}})})},
    };
    for (const auto &[name, text] : cases) {
        SCOPED_TRACE(name);
        host.alerts.clear();
        read(text);
        expectErrorDialog(host);
        // Every case starts from the same filled city. sameValues confirms that no field was
        // partly written before the error was found.
        EXPECT_TRUE(weather().sameValues(before));
        EXPECT_EQ(page->aqiText, aqiBefore);
        EXPECT_FALSE(page->useBackupURL);
    }
}

TEST_F(DataViewControllerTest, FieldsAtTheirBoundsAreRead)
{
    // Sixteen characters of temperature and thirty-two of condition (counted in characters, not bytes)
    // are still the service's.
    const std::string tmp = "-123456789012345";
    // Thirty-two copies of a three-byte character make 96 bytes but only 32 characters, so a byte
    // count would reject this text.
    const std::string condition = [] {
        std::string text;
        for (int i = 0; i < 32; ++i)
            text += "雪";
        return text;
    }();
    read(answer({object({{"now", R"({"cond":{"txt":")" + condition + R"("},"tmp":")" + tmp + R"(","wind":{"dir":"北风","sc":"3"}})"}})}));
    EXPECT_TRUE(host.alerts.empty());
    // The 16-character temperature is accepted, where the 17-character one in the malformed cases
    // is rejected.
    EXPECT_EQ(weather().tempNow, tmp);
    EXPECT_EQ(weather().weatherNow, condition);
}

} // namespace
