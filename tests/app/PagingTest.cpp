// The page container: its data source, jumps, the user's turns, the particle layer, and pages that
// are dropped while their requests are still out.
#include "PageFixtures.h"

#include "app/LaunchViewController.h"
#include "app/Notifications.h"
#include "app/RootViewController.h"
#include "platform/fake/FakeHost.h"
#include "platform/fake/FakePlatform.h"
#include "poetry/ChineseTimeManager.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmora;
using namespace std::chrono_literals;
using test::beijingTime;

namespace {

struct PagingTest : ::testing::Test {
    test::TempDir home;
    fake::FakePlatform fakes{home.path()};
    fake::FakeHost host;
    DataModel model{fakes.platform};
    RootViewController root{fakes.platform, host, model};
    CityRef a, b, c;

    PagingTest()
    {
        // By day: rain over A, sunshine over B, heavy snow over C.
        fakes.clock.set(beijingTime(test::answerDay, 10));
        a = test::cityWith("北京", "CN101010100", fakes.clock.now(), "中雨");
        b = test::cityWith("上海", "CN101020100", fakes.clock.now(), "晴");
        c = test::cityWith("哈尔滨", "CN101050101", fakes.clock.now(), "大雪");
        model.citys = {a, b, c};
    }

    // The window shows the container: set-up, then appearance.
    void start()
    {
        root.viewDidLoad();
        root.viewWillAppear();
        root.viewDidAppear();
        syncTop();
    }
    // The page on screen is the topmost view, as a window with nothing above the pages answers.
    void syncTop() { host.top = root.currentPage(); }
    CityRef shown() const { return root.currentPage() ? root.currentPage()->city : nullptr; }
    // Which particles are on screen: the cell picture and birth rate, or nothing.
    std::string particles() const
    {
        const auto &layer = root.emitterLayer();
        if (!layer)
            return "none";
        return layer->emitterCells.at(0).contents + "@" + std::to_string(static_cast<int>(layer->emitterCells.at(0).birthRate));
    }
};

TEST_F(PagingTest, FreshInstallationShowsBeijingFirstWithShanghaiToItsRightOnly)
{
    model.citys.clear();
    fakes.http.deliver(test::beijingAnswer()); // seeded cities refresh on their first showing
    start();
    ASSERT_EQ(model.citys.size(), 2u);
    ASSERT_NE(root.currentPage(), nullptr);
    EXPECT_EQ(shown()->cityName, "北京");
    EXPECT_EQ(root.lastPlacement()->direction, PageDirection::forward);
    EXPECT_FALSE(root.lastPlacement()->animated);
    EXPECT_EQ(root.modelController().viewControllerBefore(*root.currentPage()), nullptr);
    auto right = root.modelController().viewControllerAfter(*root.currentPage());
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->city->cityName, "上海");
    EXPECT_EQ(root.modelController().viewControllerAfter(*right), nullptr);
}

TEST_F(PagingTest, DataSourceMakesANewPageEveryTimeAndFindsPagesByTheirCityObject)
{
    ModelController &source = root.modelController();
    auto first = source.viewControllerAtIndex(1);
    auto second = source.viewControllerAtIndex(1);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->city, b);
    EXPECT_EQ(first->index, 1);
    EXPECT_EQ(first->dataModel, &model);
    EXPECT_EQ(first->delegate, &root);
    EXPECT_EQ(source.viewControllerAtIndex(3), nullptr);
    EXPECT_EQ(source.viewControllerAtIndex(-1), nullptr);

    EXPECT_EQ(source.indexOfViewController(*first), 1u);
    // A city of the same name and identifier is still another city.
    const DataViewController lookAlike(fakes.platform, host, test::cityWith("上海", "CN101020100", fakes.clock.now(), "晴"));
    EXPECT_EQ(source.indexOfViewController(lookAlike), std::nullopt);
    EXPECT_EQ(source.viewControllerBefore(lookAlike), nullptr);
    EXPECT_EQ(source.viewControllerAfter(lookAlike), nullptr);
}

TEST_F(PagingTest, JumpsTakeTheirDirectionFromWhereThePagerStands)
{
    start();
    root.goToPage(1);
    ASSERT_EQ(shown(), b);

    struct Case {
        int to;
        CityRef expected;
        PageDirection direction;
    };
    const Case cases[] = {
        {0, a, PageDirection::reverse}, // goToFirstPage from B
        {2, c, PageDirection::forward},
        {2, c, PageDirection::reverse}, // the same page again comes in reverse
    };
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.to);
        DataViewController *before = root.currentPage();
        root.goToPage(cs.to);
        EXPECT_EQ(shown(), cs.expected);
        EXPECT_NE(root.currentPage(), before) << "a new page object";
        EXPECT_EQ(root.lastPlacement()->direction, cs.direction);
        EXPECT_FALSE(root.lastPlacement()->animated);
    }

    // Out of range: nothing happens.
    DataViewController *onC = root.currentPage();
    root.goToPage(5);
    root.goToPage(-1);
    EXPECT_EQ(root.currentPage(), onC);

    // The shown city left the list: any jump comes in reverse.
    model.citys = {a, b};
    root.goToPage(1);
    EXPECT_EQ(shown(), b);
    EXPECT_EQ(root.lastPlacement()->direction, PageDirection::reverse);
}

TEST_F(PagingTest, NotificationsSendThePagerToTheFirstPage)
{
    start();
    for (auto name : {notifications::closeLocation, notifications::toFirstPage, notifications::sortList}) {
        SCOPED_TRACE(std::string(name));
        root.goToPage(2);
        fakes.notifications.post(name);
        EXPECT_EQ(shown(), a);
        EXPECT_EQ(root.lastPlacement()->direction, PageDirection::reverse);
    }
}

TEST_F(PagingTest, ParticlesFollowTheCityThatPostedLast)
{
    start();
    fakes.notifications.post(notifications::updateEmitter, a);
    EXPECT_EQ(particles(), "Rain.png@50");
    ASSERT_NE(root.particleEngine(), nullptr);
    EXPECT_EQ(root.particleEngine()->layer(), *root.emitterLayer());
    EXPECT_EQ(root.emitterLayer()->frame.size.width, host.screen.width);

    fakes.notifications.post(notifications::updateEmitter, c);
    EXPECT_EQ(particles(), "Snow.png@150");
    fakes.notifications.post(notifications::updateEmitter, b);
    EXPECT_EQ(particles(), "none") << "sunshine by day removes the snow and puts nothing in its place";
    EXPECT_EQ(root.particleEngine(), nullptr);

    // A post without a city clears the layer instead of failing.
    fakes.notifications.post(notifications::updateEmitter, a);
    fakes.notifications.post(notifications::updateEmitter);
    EXPECT_EQ(particles(), "none");
}

TEST_F(PagingTest, AnAbandonedTurnRestoresTheParticlesOfThePageStillShown)
{
    start();
    fakes.notifications.post(notifications::updateEmitter, a);
    ASSERT_EQ(particles(), "Rain.png@50");

    ASSERT_FALSE(root.beginPageTurn(PageDirection::reverse)) << "nothing left of the first page";
    ASSERT_TRUE(root.beginPageTurn(PageDirection::forward));
    ASSERT_NE(root.pendingPage(), nullptr);
    EXPECT_EQ(root.pendingPage()->city, b);
    EXPECT_EQ(particles(), "none") << "B's sunshine while the page moves";

    root.endPageTurn(false);
    EXPECT_EQ(shown(), a);
    EXPECT_EQ(root.pendingPage(), nullptr);
    EXPECT_EQ(particles(), "Rain.png@50");
}

TEST_F(PagingTest, ACompletedTurnShowsTheNeighbourAndStopsTheClockOfThePageLeft)
{
    start();
    DataViewController *left = root.currentPage();
    ASSERT_TRUE(left->hasTimer());

    fakes.notifications.post(notifications::updateEmitter, a);
    ASSERT_TRUE(root.beginPageTurn(PageDirection::forward));
    root.endPageTurn(true);
    syncTop();
    EXPECT_EQ(shown(), b);
    EXPECT_FALSE(left->hasTimer());
    EXPECT_EQ(particles(), "none") << "B's weather stays";
    fakes.runLoop.runPending();
    EXPECT_EQ(fakes.runLoop.activeTimers(), 1u);

    // On to the last page; nothing lies beyond it.
    ASSERT_TRUE(root.beginPageTurn(PageDirection::forward));
    root.endPageTurn(true);
    EXPECT_EQ(shown(), c);
    EXPECT_EQ(particles(), "Snow.png@150");
    EXPECT_FALSE(root.beginPageTurn(PageDirection::forward));
}

TEST_F(PagingTest, PagesDroppedWhileTheirRequestIsOutUpdateOnlyTheirCity)
{
    // A's first showing in this run refreshes; the user jumps to C before the answer is in.
    a->firstTime = true;
    fakes.http.deliver(test::beijingAnswer());
    std::vector<CityRef> posts;
    fakes.notifications.addObserver(this, std::string(notifications::updateEmitter),
                                    [&](const Notification &n) { posts.push_back(std::any_cast<CityRef>(n.object)); });
    start();
    ASSERT_EQ(fakes.http.requests.size(), 1u);
    DataViewController *dropped = root.currentPage();
    ASSERT_TRUE(dropped->header.isRefreshing());
    posts.clear(); // A's own, as it was shown

    root.goToPage(2);
    syncTop();
    fakes.runLoop.runPending(); // the dropped page goes, then its answer arrives
    EXPECT_EQ(a->cityWeather->tempNow, "23") << "the city's record takes the answer";
    EXPECT_EQ(c->cityWeather->tempNow, "20");
    // The jump brings C's particles; no page of A is left to redraw or post.
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.front(), c);
    EXPECT_TRUE(std::ranges::none_of(posts, [&](const CityRef &city) { return city == a; }));
    EXPECT_TRUE(host.alerts.empty());
    EXPECT_EQ(fakes.runLoop.activeTimers(), 1u) << "only the clock of the page on screen";
    fakes.notifications.removeObserver(this);
}

TEST_F(PagingTest, TheCityListChoiceMovesThePagerThroughThePageThatOpenedIt)
{
    start();
    const std::size_t observers = fakes.notifications.observerCount();
    DataViewController *opener = root.currentPage();
    opener->cityListViewController(*opener, 2);
    EXPECT_EQ(shown(), c);
    EXPECT_EQ(root.lastPlacement()->direction, PageDirection::forward);
    // The page that answered the list stays whole until the call that reached it has returned.
    EXPECT_EQ(opener->city, a);
    fakes.runLoop.runPending();
    EXPECT_EQ(fakes.notifications.observerCount(), observers) << "the old page's observers went with it";
}

TEST_F(PagingTest, BecomingActiveRefreshesThePageOnScreenOnly)
{
    start();
    fakes.http.deliver(test::beijingAnswer());
    fakes.notifications.post(notifications::becomeActive);
    fakes.runLoop.runPending();
    ASSERT_EQ(fakes.http.requests.size(), 1u);
    EXPECT_NE(fakes.http.requests[0].url.find(a->cityID), std::string::npos);
}

TEST(LaunchScreen, IsADarkNavyToBlackGradientOverTheScreen)
{
    fake::FakeHost host;
    host.screen = {414, 736};
    LaunchViewController launch(host);
    launch.viewDidLoad();
    EXPECT_EQ(launch.background.frame, (Rect{{0, 0}, {414, 736}}));
    EXPECT_EQ(launch.background.colorAt(0), flatNavyBlueColorDark());
    EXPECT_EQ(launch.background.colorAt(736), flatBlackColor());
}

} // namespace
