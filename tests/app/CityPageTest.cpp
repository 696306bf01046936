// The city page as the user meets it: when it refreshes, what every label says, colours and icons,
// taps, the tip bubble, and what happens when the page is gone.
#include "PageFixtures.h"

#include "app/CityListViewController.h"
#include "app/DataViewController.h"
#include "app/Notifications.h"
#include "core/SettingsKeys.h"
#include "platform/fake/FakeHost.h"
#include "platform/fake/FakePlatform.h"
#include "poetry/PoemChoice.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>

using namespace velmora;
using namespace std::chrono_literals;
using test::beijingTime;

namespace {

// A fixed day used with beijingTime by the day/night tests.
constexpr std::chrono::year_month_day may20{std::chrono::year(2016), std::chrono::May, std::chrono::day(20)};

// The fixture is shared by every case in a test body, so tables here reset requests, alerts and
// the page by hand. It sets the clock to 10:00 Beijing time on answerDay and makes a sunny 北京 city
// stamped at that moment.
struct CityPageTest : ::testing::Test {
    test::TempDir home;
    fake::FakePlatform fakes{home.path()};
    fake::FakeHost host;
    DataModel model{fakes.platform}; // registers the settings' fallbacks
    CityRef city;
    std::unique_ptr<DataViewController> page;
    std::vector<CityRef> emitterPosts;

    CityPageTest()
    {
        fakes.clock.set(beijingTime(test::answerDay, 10));
        city = test::cityWith("北京", "CN101010100", fakes.clock.now(), "晴");
        // std::any_cast throws if a posted object is not a CityRef, which fails the test.
        fakes.notifications.addObserver(this, std::string(notifications::updateEmitter), [this](const Notification &n) {
            emitterPosts.push_back(std::any_cast<CityRef>(n.object));
        });
    }
    ~CityPageTest() override { fakes.notifications.removeObserver(this); }

    // Direct access to the memory store exposes its synchronizations counter.
    fake::MemorySettingsStore &standard() { return fakes.settings.standardStore; }

    // Pages built here get no context, so they have no pager and no list to open, as the alone
    // page in the menu test shows.
    std::unique_ptr<DataViewController> loadedPage(const CityRef &shown)
    {
        auto p = std::make_unique<DataViewController>(fakes.platform, host, shown);
        p->viewDidLoad();
        return p;
    }
    // The new page is built before the old one is destroyed by the assignment.
    void load() { page = loadedPage(city); }
    // What the pager does when it shows the page.
    void appear(DataViewController &p)
    {
        p.viewWillAppear();
        p.viewDidAppear();
    }
    // Delivers every answer on its way.
    void settle() { fakes.runLoop.runPending(); }

    // Finds a label by its element name. When the name is missing, it records a failure and
    // returns a static blank label so the remaining checks can still run.
    Label &label(const std::string &name)
    {
        for (const auto &[n, view] : page->elements())
            if (n == name)
                return dynamic_cast<Label &>(*view);
        ADD_FAILURE() << "no element " << name;
        static Label none;
        return none;
    }
};

// --- When the page refreshes by itself -------------------------------------------------------------

TEST_F(CityPageTest, AppearingRefreshesOnTheFirstShowingAndAtSixHundredSecondsAndStampsTheStart)
{
    // A page refreshes on its first showing or once the weather is at least 600 s old: 599 s does
    // not refresh and 600 s does. A refresh sets the stamp to now, the moment it started.
    struct Case {
        const char *name;
        bool firstTime;
        std::chrono::seconds age;
        bool refreshes;
    };
    const Case cases[] = {
        {"first showing in this run, fresh weather", true, 0s, true},
        {"599 seconds old", false, 599s, false},
        {"600 seconds old", false, 600s, true},
        {"a day old", false, 86400s, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The city and host are reused across cases, so leftover requests and alerts are cleared
        // per case.
        fakes.http.requests.clear();
        const Date now = fakes.clock.now();
        city->firstTime = c.firstTime;
        city->cityWeather->timeStamp = now - c.age;
        load();
        if (c.refreshes)
            fakes.http.fail(); // a request with nothing queued would fail the test
        appear(*page);

        EXPECT_EQ(fakes.http.requests.size(), c.refreshes ? 1u : 0u);
        EXPECT_FALSE(city->firstTime);
        EXPECT_EQ(city->cityWeather->timeStamp, c.refreshes ? now : now - c.age);
        EXPECT_EQ(page->header.isRefreshing(), c.refreshes);

        // The stamp is the start of the refresh, kept whatever the outcome.
        fakes.clock.advance(5s);
        settle();
        EXPECT_EQ(city->cityWeather->timeStamp, c.refreshes ? now : now - c.age);
        EXPECT_FALSE(page->header.isRefreshing());
        host.alerts.clear();
        page.reset();
    }
}

TEST_F(CityPageTest, PullingDownOrAnAnswerNeverMovesTheStamp)
{
    // A stamp 100 s old is below 600 s, so appearing makes no request.
    const Date stamp = fakes.clock.now() - 100s;
    city->cityWeather->timeStamp = stamp;
    load();
    appear(*page);
    ASSERT_TRUE(fakes.http.requests.empty());

    fakes.clock.advance(1h);
    fakes.http.deliver(test::beijingAnswer());
    // pull(true) followed by release starts a refresh. An hour later the answer fills tempNow, and
    // the stamp keeps its old value.
    page->header.pull(true);
    page->header.release();
    settle();
    EXPECT_EQ(fakes.http.requests.size(), 1u);
    EXPECT_EQ(city->cityWeather->tempNow, "23");
    EXPECT_EQ(city->cityWeather->timeStamp, stamp);
}

TEST_F(CityPageTest, BecomingActiveOrClosingTheListRefreshesOnlyTheTopmostPageWithoutAnAgeTest)
{
    // Both pages are fresh, so neither refreshes on appear. host.top marks 北京's page as the
    // topmost.
    auto shanghai = test::cityWith("上海", "CN101020100", fakes.clock.now(), "阴");
    load();
    auto hidden = loadedPage(shanghai);
    appear(*page);
    appear(*hidden);
    ASSERT_TRUE(fakes.http.requests.empty()) << "both were fresh";
    host.top = page.get();

    for (auto name : {notifications::becomeActive, notifications::closeList}) {
        SCOPED_TRACE(std::string(name));
        fakes.http.requests.clear();
        fakes.http.deliver(test::beijingAnswer());
        // Each of becomeActive and closeList gives exactly one request, and it is for the topmost
        // page's city, CN101010100, even though the weather is fresh.
        fakes.notifications.post(name);
        settle();
        ASSERT_EQ(fakes.http.requests.size(), 1u);
        EXPECT_NE(fakes.http.requests[0].url.find("CN101010100"), std::string::npos);
    }
}

TEST_F(CityPageTest, AnAbandonedTurnMakesOnlyTheTopmostPagePostItsCity)
{
    // Only the page set as host.top answers notCompletedFlip by posting its city to updateEmitter.
    auto shanghai = test::cityWith("上海", "CN101020100", fakes.clock.now(), "阴");
    load();
    auto hidden = loadedPage(shanghai);
    host.top = hidden.get();
    fakes.notifications.post(notifications::notCompletedFlip);
    ASSERT_EQ(emitterPosts.size(), 1u);
    EXPECT_EQ(emitterPosts[0], shanghai);

    // The city list's choice makes every page post its own city.
    emitterPosts.clear();
    // didSelect makes both live pages post, in the order they were created here.
    fakes.notifications.post(notifications::didSelect);
    EXPECT_EQ(emitterPosts, (std::vector<CityRef>{city, shanghai}));
}

// --- What the rows show ----------------------------------------------------------------------------

TEST_F(CityPageTest, OneRealAnswerFillsEveryLabelOfBothRows)
{
    // Replay the page's draws to know its couplets.
    fake::FakeRandom replay;
    // The replay random object was made before the page draws, so the couplets below are drawn the
    // same way.
    load();
    fakes.http.deliver(test::beijingAnswer());
    page->header.beginRefreshing();
    settle();
    ASSERT_TRUE(host.alerts.empty());

    const Date now = fakes.clock.now();
    // The upper couplet draws first, from the settings, the weather and the time; the lower draws
    // next from the same replay.
    const Couplet upper = PoemManager::upperCouplet(standard(), *city->cityWeather, now, replay);
    const Couplet lower = PoemManager::lowerCouplet(standard(), replay);

    // The time label reads 10:00, matching the fixture clock. Every label must also be black,
    // because the sky is sunny by day.
    const std::map<std::string, std::string> expected = {
        {"placeLabel", "北京"},
        {"timeLabel", "10:00"},
        {"weatherCell.chineseTimeLabel", "巳时"},
        {"weatherCell.chineseTimeDescription", "日出三竿"},
        {"weatherCell.tempNowLabel", "23"},
        {"weatherCell.degreeLabel", "°"},
        {"weatherCell.weatherNowLabel", "晴"},
        {"weatherCell.aqiLabel", "80・空气質量良"},
        {"weatherCell.jinLabel", "今"},
        {"weatherCell.riyeLabel", "日"},
        {"weatherCell.weatherTodayLabel", "晴"},
        {"weatherCell.tempTodayLabel", "17 - 29 度"},
        {"weatherCell.windDirectionLabel", "风向西南"},
        {"weatherCell.windSCLabel", "风力 3-4 級"},
        {"weatherCell.poemFirstLabel", upper.first},
        {"weatherCell.poemSecondLabel", upper.second},
        {"detailCell.title1stLabel", "未来六日"},
        {"detailCell.date1st", "五月廿二"},
        {"detailCell.date2nd", "五月廿三"},
        {"detailCell.date3rd", "五月廿四"},
        {"detailCell.date4th", "五月廿五"},
        {"detailCell.date5th", "五月廿六"},
        {"detailCell.date6th", "五月廿七"},
        {"detailCell.weather1st", "多云"},
        {"detailCell.weather2nd", "小雨"},
        {"detailCell.weather3rd", "阴"},
        {"detailCell.weather4th", "晴"},
        {"detailCell.weather5th", "雷陣雨"},
        {"detailCell.weather6th", "多云"},
        {"detailCell.temp1st", "18 - 30 度"},
        {"detailCell.temp2nd", "16 - 24 度"},
        {"detailCell.temp3rd", "15 - 26 度"},
        {"detailCell.temp4th", "19 - 31 度"},
        {"detailCell.temp5th", "18 - 27 度"},
        {"detailCell.temp6th", "17 - 28 度"},
        {"detailCell.poemFirstLabel", lower.first},
        {"detailCell.poemSecondLabel", lower.second},
    };
    for (const auto &[name, text] : expected) {
        EXPECT_EQ(label(name).text(), text) << name;
        EXPECT_EQ(label(name).textColor(), Color::black()) << name << ": dark text on the sunny sky";
    }
    EXPECT_FALSE(label("weatherCell.aqiLabel").hidden());
    // The upper couplet keeps a line break between characters; the lower one has none.
    EXPECT_EQ(upper.first.find('\n') != std::string::npos, true) << "the upper couplet stays vertical";
    EXPECT_EQ(lower.first.find('\n'), std::string::npos) << "the lower couplet is written across";
    EXPECT_EQ(label("weatherCell.poemThirdLabel").text(), "") << "never written";
    EXPECT_EQ(page->bgImageView.imageName(), "SunnyBG");
    EXPECT_EQ(page->menuImageView.imageName(), "Menu");
    EXPECT_EQ(page->locationImageView.imageName(), "Location");
    EXPECT_TRUE(page->locationImageView.hidden()) << "not the current-location city";
    EXPECT_EQ(page->detailCell.detailView.backgroundColor(), colorWithHexString("E8ECEE", 0.25));
    EXPECT_EQ(page->detailCell.titleView1st.backgroundColor(), colorWithHexString("E8ECEE", 0.3));
    EXPECT_EQ(page->header.stateLabel.textColor(), Color::black());
    EXPECT_EQ(page->header.state(), RefreshHeader::State::idle);
}

TEST_F(CityPageTest, ConditionsAreTranslatedOnlyWhereTheTableKnowsThem)
{
    // Only English names in the table are translated. Chinese, unknown and empty conditions pass
    // through unchanged.
    const std::pair<const char *, const char *> cases[] = {
        {"多云", "多云"},           // already Chinese, not in the table: as sent
        {"Cloudy", "多云"},
        {"Thundershower", "雷陣雨"},
        {"龙卷风", "龙卷风"},       // unknown to the table: as sent
        {"", ""},
    };
    load();
    for (const auto &[sent, shown] : cases) {
        city->cityWeather->weatherNow = sent;
        // Filling all forecastLength days makes weathers[5] the last forecast day.
        city->cityWeather->weatherArray.assign(forecastLength, sent);
        page->reloadTable();
        EXPECT_EQ(page->weatherCell.weatherNowLabel.text(), shown) << sent;
        EXPECT_EQ(page->detailCell.weathers[5].text(), shown) << sent;
    }
}

TEST_F(CityPageTest, DayAndNightFollowTheCityClock)
{
    // The city gets 阵雨 for the day and Cloudy for the night, which the page shows as 陣雨 and 多云.
    city = test::cityWith("北京", "CN101010100", fakes.clock.now(), "晴", "阵雨", "Cloudy");
    struct Case {
        int hour, minute;
        const char *riye, *today, *background, *menu;
        Color text;
    };
    // Night runs from 17:00 up to 05:59, and day begins at 06:00. Each minute on either side of
    // both edges is checked.
    const Case cases[] = {
        {16, 59, "日", "陣雨", "SunnyBG", "Menu", Color::black()},
        {17, 0, "夜", "多云", "ClearNightBG", "MenuWhite", Color::white()},
        {5, 59, "夜", "多云", "ClearNightBG", "MenuWhite", Color::white()},
        {6, 0, "日", "陣雨", "SunnyBG", "Menu", Color::black()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
        fakes.clock.set(beijingTime(may20, c.hour, c.minute));
        // Stamping the weather at the new time keeps appear from refreshing.
        city->cityWeather->timeStamp = fakes.clock.now();
        load();
        appear(*page);
        EXPECT_EQ(page->weatherCell.riyeLabel.text(), c.riye);
        EXPECT_EQ(page->weatherCell.weatherTodayLabel.text(), c.today);
        EXPECT_EQ(page->bgImageView.imageName(), c.background);
        EXPECT_EQ(page->menuImageView.imageName(), c.menu);
        EXPECT_EQ(page->placeLabel.textColor(), c.text);
        EXPECT_EQ(page->weatherCell.riyeLabel.textColor(), c.text);
        EXPECT_EQ(page->detailCell.temps[0].textColor(), c.text);
        // Night uses the 202020 panel and day the E8ECEE panel, both at alpha 0.25.
        EXPECT_EQ(page->detailCell.detailView.backgroundColor(),
                  colorWithHexString(c.text == Color::white() ? "202020" : "E8ECEE", 0.25));
    }
}

TEST_F(CityPageTest, FestivalsOfEveryYearNameTheHourChooseTheSkyAndTheCouplet)
{
    using namespace std::chrono;
    // The Berlin cases use the same festival day to compare the city's clock with China's.
    constexpr year_month_day midAutumn2026{year(2026), September, day(25)};
    // True when the first line belongs to one of the couplets of that kind.
    const auto isFestivalCouplet = [](const std::string &first, std::int64_t kind) {
        for (const auto &couplet : PoemManager::coupletsForKind(kind))
            if (couplet.first == first)
                return true;
        return false;
    };
    struct Case {
        const char *name, *id;
        Date now;
        const char *hour, *description, *riye, *background;
        std::int64_t coupletKind; // -1: no festival couplet
    };
    const Case cases[] = {
        // The Mid-Autumn night in Beijing.
        {"北京", "CN101010100", beijingTime(midAutumn2026, 21), "中秋", "千里婵娟", "夜", "ZhongQiuBG", 16},
        // Berlin at 19:00 on the 24th: the page keeps Berlin's hour and sky, the couplet is China's
        // (already 01:00 on the 25th there).
        {"柏林", "DE2950159", beijingTime(midAutumn2026, 1), "戌时", "月白风清", "夜", "ClearNightBG", 16},
        // Berlin at 19:00 on the 25th, China already on the 26th: the festival's sky wins over the night.
        {"柏林", "DE2950159", Date(sys_days(midAutumn2026) + 17h), "中秋", "千里婵娟", "夜", "ZhongQiuBG", -1},
        // New Year's Day 2017 and the Dragon Boat festival 2026.
        {"北京", "CN101010100", beijingTime(year(2017) / January / 1, 10), "元旦", "新的開始", "日", "YuanDanBG",
         11},
        {"北京", "CN101010100", beijingTime(year(2026) / June / 19, 10), "端午", "仲夏端阳", "日", "DuanWuBG",
         14},
        {"北京", "CN101010100", beijingTime(year(2026) / June / 20, 10), "巳时", "日出三竿", "日", "SunnyBG",
         -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.hour);
        fakes.clock.set(c.now);
        city = test::cityWith(c.name, c.id, c.now, "晴");
        load();
        appear(*page);
        EXPECT_EQ(page->weatherCell.chineseTimeLabel.text(), c.hour);
        EXPECT_EQ(page->weatherCell.chineseTimeDescription.text(), c.description);
        EXPECT_EQ(page->weatherCell.riyeLabel.text(), c.riye);
        EXPECT_EQ(page->bgImageView.imageName(), c.background);
        const std::string &couplet = page->weatherCell.poemFirstLabel.text();
        // Across kinds 11 to 16, exactly the case's kind must match; with -1, none may match.
        for (std::int64_t kind = 11; kind <= 16; ++kind)
            EXPECT_EQ(isFestivalCouplet(couplet, kind), kind == c.coupletKind) << kind << " " << couplet;
    }
}

TEST_F(CityPageTest, CloudySkyTakesWhiteTextAndTheWhiteIconsThoughItIsLight)
{
    // A cloudy sky gets white text and white icons even though it is light. isLocation makes the
    // location icon visible.
    city->cityWeather->weatherNow = "多云";
    city->isLocation = true;
    load();
    appear(*page);
    EXPECT_EQ(page->bgImageView.imageName(), "CloudBG");
    EXPECT_EQ(page->placeLabel.textColor(), Color::white());
    EXPECT_TRUE(page->iswhite());
    EXPECT_EQ(page->locationImageView.imageName(), "LocationWhite");
    EXPECT_FALSE(page->locationImageView.hidden());
    EXPECT_EQ(page->header.stateLabel.textColor(), Color::white());
}

TEST_F(CityPageTest, AirQualityHiddenBySettingIsStillWritten)
{
    // With aqiDisplay off the label is hidden, but its text is still written after the answer.
    standard().setBool(keys::aqiDisplay, false);
    load();
    fakes.http.deliver(test::beijingAnswer());
    page->header.beginRefreshing();
    settle();
    EXPECT_TRUE(page->weatherCell.aqiLabel.hidden());
    EXPECT_EQ(page->weatherCell.aqiLabel.text(), "80・空气質量良");
}

TEST_F(CityPageTest, NeverFetchedWeatherShowsTheTextsOfEmptyValues)
{
    // Blank weather with firstTime false and a stamp of now, so appearing makes no request. The
    // fixed words around the empty values still show, for example " -  度".
    city = std::make_shared<City>("杭州", "CN101210101", Weather::blank(fakes.clock.now()));
    city->firstTime = false;
    load();
    appear(*page);
    EXPECT_EQ(page->weatherCell.tempTodayLabel.text(), " -  度");
    EXPECT_EQ(page->weatherCell.windSCLabel.text(), "风力  級");
    EXPECT_EQ(page->weatherCell.tempNowLabel.text(), "");
    for (const Label &l : page->detailCell.temps)
        EXPECT_EQ(l.text(), "") << "no forecast day, no range";
    // Tapping row 1 switches to weekday names, and an empty forecast gives empty dates.
    page->didSelectRow(1); // weekday names of an empty forecast
    EXPECT_EQ(page->detailCell.dates[0].text(), "");
}

TEST_F(CityPageTest, CoupletsFadeInOnEveryConfiguration)
{
    // Every reloadTable fades the four couplet labels in order: the first and second lines of row
    // 0, then of row 1. The second line's 2.3 s delay is 0.8 s plus 1.5 s, so it starts when the
    // first line ends.
    std::vector<Fade> fades;
    load();
    Token t1 = page->weatherCell.poemFirstLabel.faded.connect([&](const Fade &f) { fades.push_back(f); });
    Token t2 = page->weatherCell.poemSecondLabel.faded.connect([&](const Fade &f) { fades.push_back(f); });
    Token t3 = page->detailCell.poemFirstLabel.faded.connect([&](const Fade &f) { fades.push_back(f); });
    Token t4 = page->detailCell.poemSecondLabel.faded.connect([&](const Fade &f) { fades.push_back(f); });
    std::vector<double> alphasBefore;
    Token t5 = page->weatherCell.poemFirstLabel.changed.connect(
        [&] { alphasBefore.push_back(page->weatherCell.poemFirstLabel.alpha()); });

    for (int round = 0; round < 2; ++round) {
        fades.clear();
        alphasBefore.clear();
        page->reloadTable();
        ASSERT_EQ(fades.size(), 4u);
        for (int row = 0; row < 2; ++row) {
            EXPECT_EQ(fades[2 * row].to, 1);
            EXPECT_EQ(fades[2 * row].duration, 1.5);
            EXPECT_EQ(fades[2 * row].delay, 0.8);
            EXPECT_EQ(fades[2 * row + 1].delay, 2.3);
        }
        // alpha is sampled on each change, so a 0 among the samples shows the line was reset
        // before fading in. Two rounds prove it happens on every configuration.
        EXPECT_NE(std::find(alphasBefore.begin(), alphasBefore.end(), 0.0), alphasBefore.end())
            << "each line starts transparent";
    }
}

TEST_F(CityPageTest, CustomPoemsWithEmptyKindListsDrawFromEveryKindAndStoreThemBack)
{
    // With custom poems on and both kind lists empty, the page fills each list with kinds 0 to
    // poemKindCount-1. It stores them with at least two synchronizations, then draws the upper
    // couplet and then the lower.
    standard().setBool(keys::customPoem, true);
    standard().setIntegerArray(keys::abovePoemKindsArray, {});
    standard().setIntegerArray(keys::bottomPoemKindsArray, {});
    const int syncsBefore = standard().synchronizations;
    std::vector<std::int64_t> all(keys::poemKindCount);
    std::iota(all.begin(), all.end(), 0);

    fake::FakeRandom replay;
    load();
    page->reloadTable();

    EXPECT_EQ(standard().integerArrayForKey(keys::abovePoemKindsArray), all);
    EXPECT_EQ(standard().integerArrayForKey(keys::bottomPoemKindsArray), all);
    EXPECT_GE(standard().synchronizations, syncsBefore + 2);
    const Couplet upper = PoemManager::randomCouplet(all, replay);
    const Couplet lower = PoemManager::randomCouplet(all, replay);
    EXPECT_EQ(page->weatherCell.poemFirstLabel.text(), upper.first);
    // The lower couplet's second line goes through horizontalLine before it is shown.
    EXPECT_EQ(page->detailCell.poemSecondLabel.text(), PoemManager::horizontalLine(lower.second));
}

// --- Taps ------------------------------------------------------------------------------------------

TEST_F(CityPageTest, TappingTheForecastSwitchesDatesAndWeekdaysAndAReloadShowsDates)
{
    // The answer fills the forecast, so dates have text before any tap.
    load();
    fakes.http.deliver(test::beijingAnswer());
    page->header.beginRefreshing();
    settle();
    std::vector<Fade> fades;
    Token t = page->detailCell.dates[5].faded.connect([&](const Fade &f) { fades.push_back(f); });

    // Tapping row 1 flips showWeek and writes weekday names. dates[5] fades to 1 over 0.6 s with
    // no delay.
    page->tableView.selectRow(1);
    EXPECT_TRUE(page->showWeek);
    EXPECT_EQ(page->detailCell.dates[0].text(), "星期日");
    EXPECT_EQ(page->detailCell.dates[5].text(), "星期五");
    ASSERT_EQ(fades.size(), 1u);
    EXPECT_EQ(fades[0].to, 1);
    EXPECT_EQ(fades[0].duration, 0.6);
    EXPECT_EQ(fades[0].delay, 0);

    page->tableView.selectRow(1);
    EXPECT_FALSE(page->showWeek);
    EXPECT_EQ(page->detailCell.dates[0].text(), "五月廿二");

    // A reload while weekdays show writes dates and keeps the flag, so the next tap writes dates again.
    page->tableView.selectRow(1);
    // A reload writes dates but leaves showWeek true. The next tap flips it to false and writes
    // dates again, so dates stay on screen.
    page->reloadTable();
    EXPECT_EQ(page->detailCell.dates[0].text(), "五月廿二");
    EXPECT_TRUE(page->showWeek);
    page->tableView.selectRow(1);
    EXPECT_EQ(page->detailCell.dates[0].text(), "五月廿二");
    EXPECT_FALSE(page->showWeek);
}

TEST_F(CityPageTest, TappingTheWeatherRowSwitchesClockAndDateAndRestartsTheClockAtOnce)
{
    // The clock starts at 23:59:30 Beijing time. Tapping row 0 swaps the time for the date and
    // stops the one timer.
    fakes.clock.set(beijingTime(test::answerDay, 23, 59) + 30s);
    city->cityWeather->timeStamp = fakes.clock.now();
    load();
    appear(*page);
    ASSERT_EQ(page->timeLabel.text(), "23:59");
    ASSERT_EQ(fakes.runLoop.activeTimers(), 1u);

    page->tableView.selectRow(0);
    EXPECT_TRUE(page->showDateNow);
    EXPECT_EQ(page->timeLabel.text(), "五月廿一・星期六");
    EXPECT_FALSE(page->hasTimer());
    EXPECT_EQ(fakes.runLoop.activeTimers(), 0u);

    // Past midnight the date stays as it was written; nothing ticks.
    fakes.runLoop.advance(2min);
    EXPECT_EQ(page->timeLabel.text(), "五月廿一・星期六");

    page->tableView.selectRow(0);
    EXPECT_FALSE(page->showDateNow);
    // Tapping again writes 00:01 straight away, since the clock now reads 00:01:30, and restarts
    // the timer. Sixty seconds later it reads 00:02.
    EXPECT_EQ(page->timeLabel.text(), "00:01") << "the time shows at once, not after the next second";
    EXPECT_EQ(page->timeLabel.alpha(), 1);
    EXPECT_TRUE(page->hasTimer());
    fakes.runLoop.advance(60s);
    EXPECT_EQ(page->timeLabel.text(), "00:02");
}

TEST_F(CityPageTest, ClockShowsTheCityZone)
{
    // Berlin in summer: UTC+2, whatever the machine's zone.
    city = test::cityWith("柏林", "DE2950159", fakes.clock.now(), "晴");
    // 10:05 UTC shows as 12:05, Berlin's summer offset of two hours.
    fakes.clock.set(Date(std::chrono::sys_days(may20) + 10h + 5min));
    city->cityWeather->timeStamp = fakes.clock.now();
    load();
    EXPECT_EQ(page->timeLabel.text(), "12:05");
}

// --- Tip bubble and the city list ------------------------------------------------------------------

TEST_F(CityPageTest, TipBubbleShowsUntilTheFirstTapAnywhere)
{
    // The bubble starts hidden at alpha 0. Appearing shows it with one flip from the bottom
    // lasting 0.33 s.
    load();
    std::vector<Transition> transitions;
    Token t = page->dialogImageView.transitioned.connect([&](const Transition &tr) { transitions.push_back(tr); });
    EXPECT_TRUE(page->dialogImageView.hidden());
    EXPECT_EQ(page->dialogImageView.alpha(), 0);

    appear(*page);
    EXPECT_FALSE(page->dialogImageView.hidden());
    EXPECT_EQ(page->dialogImageView.alpha(), 1);
    ASSERT_EQ(transitions.size(), 1u);
    EXPECT_EQ(transitions[0].kind, Transition::Kind::flipFromBottom);
    EXPECT_EQ(transitions[0].duration, 0.33);
    page->updateBackgroundColor();
    EXPECT_EQ(page->dialogImageView.imageName(), "DialogBlue") << "the dark-text bubble while it shows";

    const int syncs = standard().synchronizations;
    // Dismissing hides the bubble, sets dismissed and stores toolTip1 false with exactly one
    // synchronization. Any later page reads that and keeps it hidden.
    page->dismissDialog();
    EXPECT_TRUE(page->dialogImageView.hidden());
    EXPECT_TRUE(page->dismissed);
    EXPECT_FALSE(standard().boolForKey(keys::toolTip1));
    EXPECT_EQ(standard().synchronizations, syncs + 1);

    auto other = loadedPage(city);
    appear(*other);
    EXPECT_TRUE(other->dialogImageView.hidden()) << "no page shows it again";
}

// Records each page and index the pager is asked to show.
struct RecordingPager final : DataViewControllerDelegate {
    void dataViewController(DataViewController &page, int index) override { calls.emplace_back(&page, index); }
    std::vector<std::pair<DataViewController *, int>> calls;
};

TEST_F(CityPageTest, MenuOpensTheCityListWithTheBackgroundAndTheChoiceMovesThePager)
{
    // This page gets the model and the recording pager through its context.
    RecordingPager pager;
    page = std::make_unique<DataViewController>(fakes.platform, host, city, DataViewController::Context{&model, &pager, std::nullopt, nullptr});
    page->viewDidLoad();
    appear(*page);
    page->menuButton.tap();
    ASSERT_EQ(host.segues.size(), 1u);
    EXPECT_EQ(host.segues[0].from, page.get());
    EXPECT_EQ(host.segues[0].identifier, "CityList");

    const auto made = page->destinationForSegue("CityList");
    auto *list = dynamic_cast<CityListViewController *>(made.get());
    ASSERT_NE(list, nullptr);
    // The list's background is the colour the pictures give for SunnyBG, the page's current image.
    EXPECT_EQ(list->backgroundColor, fakes.pictures.colors.at("SunnyBG"));
    EXPECT_EQ(&list->dataModel, &model);
    ASSERT_EQ(list->delegate, page.get());

    // The row becomes the page index.
    list->delegate->cityListViewController(*list, 2);
    ASSERT_EQ(pager.calls.size(), 1u);
    EXPECT_EQ(pager.calls[0], std::make_pair(page.get(), 2));

    // A page shown alone has no pager to move and no list to open.
    auto alone = loadedPage(city);
    // A page without a pager ignores the choice and builds no list.
    alone->cityListViewController(*list, 2);
    EXPECT_EQ(pager.calls.size(), 1u);
    EXPECT_EQ(alone->destinationForSegue("CityList"), nullptr);
}

// --- A page that is gone ---------------------------------------------------------------------------

TEST_F(CityPageTest, DestroyedPageLeavesNoTimerNoObserverAndTakesNoCallback)
{
    // Appearing starts one timer and adds observers. Destroying the page must take both away.
    const std::size_t observersBefore = fakes.notifications.observerCount();
    load();
    appear(*page);
    ASSERT_EQ(fakes.runLoop.activeTimers(), 1u);
    ASSERT_GT(fakes.notifications.observerCount(), observersBefore);

    page.reset();
    EXPECT_EQ(fakes.runLoop.activeTimers(), 0u);
    EXPECT_EQ(fakes.notifications.observerCount(), observersBefore);
    host.top = nullptr;
    // Notices posted after the page is gone, plus 10 s of run loop, must give no emitter post and
    // no request.
    for (auto name : {notifications::becomeActive, notifications::closeList, notifications::didSelect,
                      notifications::notCompletedFlip})
        fakes.notifications.post(name);
    fakes.runLoop.advance(10s);
    EXPECT_TRUE(emitterPosts.empty());
    EXPECT_TRUE(fakes.http.requests.empty());
}

TEST_F(CityPageTest, AnswersForAGonePageReachTheCityButNeverADialog)
{
    // A success updates the record; a failure has no page left to show its dialog on.
    city->firstTime = true;
    // firstTime makes appear start a refresh. The page is destroyed before the answer arrives, and
    // the success still updates the city record.
    load();
    fakes.http.deliver(test::beijingAnswer());
    appear(*page);
    page.reset();
    settle();
    EXPECT_EQ(city->cityWeather->tempNow, "23");
    EXPECT_TRUE(emitterPosts.empty());

    load();
    // The failure comes after the page is gone, so no alert is shown, and tempNow keeps the 23
    // from the first answer.
    fakes.http.fail();
    page->header.beginRefreshing();
    page.reset();
    settle();
    EXPECT_TRUE(host.alerts.empty());
    EXPECT_EQ(city->cityWeather->tempNow, "23");
}

} // namespace
